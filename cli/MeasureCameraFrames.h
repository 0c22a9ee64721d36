#pragma once

#include "cli/CommandLine.h"

#include "imaging/core/image/MemoryImage.h"

#include <cstdint>
#include <functional>
#include <iosfwd>

namespace qel::cli {

// qelmeasure --camera: opens the camera of options.cameraConfigPath as the workstation's
// start-up does (ConfigFile, Open, the 350 ms wait), then for each of options.frames frames
// (default 1) takes an image as its Grab command does (PrepareImage, Grab), measures it with
// Execute's measurement and writes the report to `out` at once; options.intervalMs (default 0)
// apart. The camera is closed at the end, and after a failure.
//
// A failed Open or Grab is the workstation's message with the camera's code on `err`, after
// the camera's own reason (which the camera writes to standard error); a measurement stopped
// by a message is that message. Either returns exitFailure, with the reports of the frames
// measured before on `out`. Returns the exit status.
int measureCameraFrames(const MeasureOptions& options, std::ostream& out, std::ostream& err);

// The camera's side of measureCameraFrames, for any use of the frames: opens the camera, hands
// each frame to `frame` with its number (from 1), which returns an exit status (anything but
// exitSuccess stops the run with it), and closes the camera. A failed Open or Grab is
// measureCameraFrames's message on `err` and exitFailure.
int grabCameraFrames(const MeasureOptions& options, std::ostream& err,
    const std::function<int(MemoryImage& frame, std::int32_t number)>& frame);

} // namespace qel::cli
