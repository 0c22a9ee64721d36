#include "sizewindow/CalibrationWriting.h"

#include "imaging/core/bitmap/SafeFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

namespace qel {

std::string writeCalibrationInto(
    const std::string& path, const Calibration& calibration, bool mayCreate)
{
    if (const auto problem = calibrationProblem(calibration))
        return *problem;
    std::string text;
    {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::ostringstream contents;
            if (!(contents << file.rdbuf()) && file.peek() != std::ifstream::traits_type::eof())
                return "\"" + path + "\" could not be read";
            text = contents.str();
        } else if (!mayCreate) {
            return "\"" + path + "\" could not be read: " + std::strerror(errno);
        }
    }
    const std::string updated = withCalibration(text, calibration);
    // A section with a mistake the new values do not replace (an unknown key, a second
    // section) would still read as malformed: the file is left as it is for the operator to
    // correct, rather than saved with a scale that would not be in force.
    const CalibrationReading readBack = readCalibration(updated);
    if (readBack.error)
        return "the [Calibration] section of \"" + path
            + "\" must be corrected in the file first: " + readBack.error->describe(path);
    const auto failure = writeFileSafely(
        path, std::span(reinterpret_cast<const std::uint8_t*>(updated.data()), updated.size()));
    if (failure)
        return "\"" + path + "\" could not be written: " + failure->reason;
    return {};
}

} // namespace qel
