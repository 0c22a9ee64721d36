#pragma once

#include "cli/CommandLine.h"

#include <functional>
#include <iosfwd>

namespace qel::cli {

// Exit statuses of qelmeasure.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1; // the measurement stopped, or a file failed
inline constexpr int exitUsage = 2;

// Reads the bitmap, runs the workstation's measurement on it with the real components, makes
// the particle table and the overlay when asked, writes them all at the end (see RunOutputs.h)
// and only then the report to `out`, unless an output went to standard output ("-"), which
// then carries that output alone. An output that is the input image, or both outputs in one
// file, is a usage error found before the image is read. Every message goes to `err` as
// "qelmeasure: FILE: " and the workstation's text; on failure nothing goes to `out`, except an
// output already written there when a later file fails. A process area wholly outside the
// image gives a warning on `err` and the usual report. Returns the exit status.
//
// `finished`, when given, is called with the exit status once everything has been written
// (after a successful run, the report flushed), while the image, the measurement and its
// threads are still held: a process that ends right after may end there (std::_Exit), since
// freeing a large image's buffers one by one and joining the analyser's threads took a tenth
// of qelmeasure's time. When it returns, they are freed as usual.
int measureImageFile(const MeasureOptions& options, std::ostream& out, std::ostream& err,
    const std::function<void(int)>& finished = {});

} // namespace qel::cli
