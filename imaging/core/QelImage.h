#pragma once

#include "imaging/core/image/ImageData.h"

#include <cstdint>

namespace qel {

// The image buffer component (QelImageOrg, QelImageBin).
//
// Width, Height, BitsPerPixel and ColorType can be written in any order and every
// intermediate state is a valid image: writing Width, Height or BitsPerPixel re-shapes the
// buffer (all black), writing ColorType only changes how the bytes are read. Writing 8, 0,
// 512, 480 to BitsPerPixel, ColorType, Width, Height leaves an 8-bit grey 512 x 480 image.
// A write that cannot be honoured (a negative or too large side, a depth other than 1, 8, 24
// or 32, memory exhausted) throws std::invalid_argument or std::bad_alloc and changes
// nothing.
class QelImage {
public:
    virtual ~QelImage() = default;

    virtual std::int32_t Width() const = 0;
    virtual void Width(std::int32_t width) = 0;
    virtual std::int32_t Height() const = 0;
    virtual void Height(std::int32_t height) = 0;
    virtual std::int32_t BitsPerPixel() const = 0;
    virtual void BitsPerPixel(std::int32_t bitsPerPixel) = 0;
    virtual std::int32_t ColorType() const = 0;
    virtual void ColorType(std::int32_t colorType) = 0;

    // The target becomes a copy of this image (size, format, palette, pixels).
    virtual void CopyTo(QelImage& target) const = 0;

    // The pixels, for the components that work on them. Replacing the data through this
    // reference is how a component fills an image.
    virtual ImageData& data() = 0;
    virtual const ImageData& data() const = 0;
};

} // namespace qel
