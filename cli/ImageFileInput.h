#pragma once

#include "cli/CommandLine.h"
#include "imaging/core/image/MemoryImage.h"

#include <optional>
#include <string>

namespace qel::cli {

// The image of one image's run, as readImageFile reads it: a bitmap as the bitmap reader loads
// it; a grey 8-bit PNG or TIFF as its levels; a 16-bit one made two-level at --threshold on its
// own scale (clamped to 0..65535), then measured as a two-level bitmap is. Returns the message
// for the file when it cannot be read (within --memory-limit); `note` is set for a 16-bit image
// ("16-bit image: thresholded at T on its own scale 0..65535").
std::optional<std::string> loadImageFile(
    const MeasureOptions& options, MemoryImage& image, std::optional<std::string>& note);

} // namespace qel::cli
