#pragma once

#include "imaging/core/bitmap/BmpError.h"
#include "imaging/core/image/ImageData.h"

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

} // namespace qel
