#pragma once

#include "cli/CommandLine.h"
#include "measurement/ImageMeasurement.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace qel::cli {

// The measurement's settings of the command line's options.
ImageMeasurementOptions imageMeasurementOptionsOf(const MeasureOptions& options);

// Reads --recipe's file into `options`, every setting it holds except those whose option was
// given on the command line. The message "qelmeasure: FILE: line N: ..." when the file cannot
// be read or holds a mistake.
std::optional<std::string> applyRecipeFile(MeasureOptions& options);

// Writes the settings in force to --save-recipe's file, through the safe save (see
// RunOutputs.h); the message of a failure.
std::optional<std::string> saveRecipeFile(const MeasureOptions& options, std::ostream& out);

} // namespace qel::cli
