#pragma once

#include "cli/CommandLine.h"

#include <iosfwd>

namespace qel::cli {

// Exit statuses of qelmeasure.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1; // the measurement stopped, or a file failed
inline constexpr int exitUsage = 2;

// Reads the bitmap, runs the workstation's measurement on it with the real components, writes
// the particle table and the overlay when asked, and only then the report to `out`. On
// failure the message goes to `err` and nothing to `out`. Returns the exit status.
int measureImageFile(const MeasureOptions& options, std::ostream& out, std::ostream& err);

} // namespace qel::cli
