/*
 * Chooses one file as the source of the scale, reads it whole and hands its text to the
 * calibration parser.
 */
#include "sizewindow/ScaleInForce.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace qel {

ScaleInForce readScaleInForce(
    const std::string& configurationFile, const std::string& calibrationFile)
{
    ScaleInForce inForce;
    // A calibration file replaces the configuration file entirely: if it fails, the problem is
    // reported and the configuration file is not tried.
    inForce.source = calibrationFile.empty() ? configurationFile : calibrationFile;
    if (inForce.source.empty())
        return inForce;
    std::ifstream file(inForce.source, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
        inForce.problem = "\"" + inForce.source + "\" could not be read";
        return inForce;
    }
    const CalibrationReading reading = readCalibration(text.str());
    if (reading.error)
        inForce.problem = reading.error->describe(inForce.source);
    inForce.scale = reading.calibration;
    return inForce;
}

} // namespace qel
