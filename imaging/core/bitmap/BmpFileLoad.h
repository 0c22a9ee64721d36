#pragma once

#include "imaging/core/bitmap/BmpError.h"
#include "imaging/core/image/ImageData.h"
#include "support/Failure.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qel {

// Reads and decodes the bitmap file at `path` (UTF-8) into `image`, replacing it only on
// success. Only regular files are opened (a link is followed); a FIFO, device or folder is
// refused before it could block. The file is read in bounded chunks: its headers, then
// exactly the pixel rows the headers declare, never more. Gives nullopt on success, else the
// failure, whose reason says which step failed and, for system errors, the system's text (empty
// when the code says it all). `reusable` as for decodeBmp. Never throws.
std::optional<Failure<BmpError>> loadBmpFile(
    const std::string& path, ImageData& image, ImageData* reusable = nullptr);

// The same, with a grey file binarized at `threshold` as it is read (see
// decodeBmpBinarizingGrey).
std::optional<Failure<BmpError>> loadBmpFileBinarizingGrey(
    const std::string& path, ImageData& image, std::uint8_t threshold);

} // namespace qel
