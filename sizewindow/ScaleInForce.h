#pragma once

#include "measurement/Calibration.h"

#include <optional>
#include <string>

namespace qel {

// The scale that applies to the images measured now, and where it comes from: the calibration
// file the operator chose, else the [Calibration] section of the video configuration file in
// force, else none (sizes in pixels).
struct ScaleInForce {
    std::optional<Calibration> scale;
    std::string source; // the file it was read from; empty without one
    std::string problem; // why the file's section could not be used ("FILE", line N: ...)
};

// Reads the scale from `calibrationFile` when it is not empty, else from `configurationFile`
// when that is not empty. A file that cannot be read is a problem of its own; a file without a
// [Calibration] section gives no scale and no problem.
ScaleInForce readScaleInForce(
    const std::string& configurationFile, const std::string& calibrationFile);

} // namespace qel
