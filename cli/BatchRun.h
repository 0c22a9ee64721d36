#pragma once

#include "cli/CommandLine.h"
#include "measurement/BatchImage.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qel::cli {

// A batch: the images of the inputs (batchImagePaths, reading `in` for "-") measured on a pool
// of --jobs threads (the hardware threads by default), each image on one thread when there are
// several, at most that many images decoded at once and --memory-limit (by default what the
// machine has available at the start) shared equally between them. The results are gathered in
// path order, so the outputs are byte-identical whatever the number of jobs. Writes the
// outputs (see writeBatchOutputs), then one message "qelmeasure: FILE: MESSAGE" on `err` per
// image that failed. Returns 0, 1 when an image or an output failed.
int runBatch(const MeasureOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

// Writes a batch's outputs from its items (named `names`, in that order), all made before any
// is written and written through writeOutputs, so a failure changes no regular file: the
// summary (its comment line "# qelmeasure VERSION, DATE, settings", the header, a row per item,
// with --pool the row POOLED), with --particles the particle table, with --json the JSON Lines
// (with --pool a last pooled document), with --overlay-dir the PNG `overlays` of the measured
// items (see overlayNames; the folder is made when it does not exist). Reports failed items and
// 16-bit images on `err`. Returns the exit status.
int writeBatchOutputs(const MeasureOptions& options, const std::vector<std::string>& names,
    const std::vector<BatchImageItem>& items, std::ostream& out, std::ostream& err,
    const std::vector<std::optional<std::string>>& overlays = {});

} // namespace qel::cli

namespace qel::cli {

// --camera FILE.ini --frames N with --summary: a batch of the N frames (see grabCameraFrames),
// measured as they come on this thread, whose rows are named FILE.ini#1 .. FILE.ini#N. A frame
// that cannot be measured is an error row; a camera that fails stops the run with its message
// and writes nothing.
int runCameraBatch(const MeasureOptions& options, std::ostream& out, std::ostream& err);

} // namespace qel::cli
