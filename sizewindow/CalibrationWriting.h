#pragma once

#include "measurement/Calibration.h"

#include <string>

namespace qel {

// Writes `calibration` into the [Calibration] section of the file at `path` (withCalibration:
// every other line and comment kept), through the safe save, so that the old file stays whole
// when the write fails. A file that does not exist yet is made with the section alone, when
// `mayCreate`. A file whose section would still be malformed after the write (a mistake the
// new values do not replace, such as an unknown key) is not written. The reason of a failure
// for the operator, or empty on success.
std::string writeCalibrationInto(
    const std::string& path, const Calibration& calibration, bool mayCreate);

} // namespace qel
