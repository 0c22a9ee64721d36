#pragma once

#include "cli/OverlayCanvas.h"

#include <optional>
#include <string>
#include <vector>

namespace qel::cli {

// The overlay a canvas holds, as PNG bytes; nothing when it could not be made (no picture, or
// memory ran out).
std::optional<std::string> overlayPngOf(const OverlayCanvas& canvas);

// The names of the overlays of a batch's images in `folder`: each image's file name with its
// last suffix replaced by ".png" ("b.bmp" -> "FOLDER/b.png"); a name that an earlier image
// already took gets "-2", "-3" ... before ".png", so no overlay replaces another.
std::vector<std::string> overlayNames(
    const std::string& folder, const std::vector<std::string>& images);

} // namespace qel::cli
