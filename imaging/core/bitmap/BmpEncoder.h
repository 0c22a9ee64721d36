#pragma once

#include "imaging/core/bitmap/BmpError.h"
#include "imaging/core/image/ImageData.h"

#include <cstdint>
#include <vector>

namespace qel {

// Encodes the image as a complete bitmap file into `file` (replacing what it held):
//  - 8 bits per pixel, ColorType 0 or 1: 8-bit palettised, the full 256-entry grey ramp, so
//    that the file's indices are the grey levels (a two-grey image is still an 8-bit file);
//  - 1 bit per pixel: 1-bit with the palette black, white;
//  - 24 or 32 bits, or 8 bits with a palette (ColorType 2): 24-bit; an index outside the
//    palette is written black, as it is shown.
// BITMAPINFOHEADER, BI_RGB, bottom-up rows padded to 4 bytes, bfSize and biSizeImage exact.
// Returns Success, EmptyImage (width or height 0), TooLarge (a side above maxBmpSide) or
// OutOfMemory; `file` is left empty on failure. Never throws.
BmpError encodeBmp(const ImageData& image, std::vector<std::uint8_t>& file);

} // namespace qel
