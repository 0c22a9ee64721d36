#pragma once

#include "imaging/core/BmpFileAccess.h"
#include "imaging/core/ImageData.h"

#include <cstdint>
#include <string>

namespace qel {

// Reads and decodes the bitmap file at `path` (UTF-8) into `image`, replacing it only on
// success. Only regular files are opened (a link is followed); a FIFO, device or folder is
// refused before it could block. The file is read in bounded chunks: its headers, then
// exactly the pixel rows the headers declare, never more. On failure `detail` says which
// step failed and, for system errors, the system's text. `reusable` as for decodeBmp.
// Never throws.
BmpError loadBmpFile(
    const std::string& path, ImageData& image, std::string& detail, ImageData* reusable = nullptr);

// The same, with a grey file binarized at `threshold` as it is read (see
// decodeBmpBinarizingGrey).
BmpError loadBmpFileBinarizingGrey(
    const std::string& path, ImageData& image, std::string& detail, std::uint8_t threshold);

} // namespace qel
