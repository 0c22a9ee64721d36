/*
 * Checks, sizes and allocates the pixel buffer of an image. The constructor goes through reshape,
 * which validates the request, builds a zeroed buffer and only then touches the members. Colour
 * type and palette stay as they were across a reshape, while swap exchanges them too.
 */
#include "imaging/core/image/ImageData.h"

#include <stdexcept>
#include <utility>

namespace qel {

ImageData::ImageData(
    std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, std::int32_t colorType)
{
    reshape(width, height, bitsPerPixel);
    m_colorType = colorType;
}

bool ImageData::isSupportedBitsPerPixel(std::int32_t bitsPerPixel)
{
    return bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

std::size_t ImageData::strideFor(std::int32_t width, std::int32_t bitsPerPixel)
{
    const auto w = std::size_t(width);
    // Rounds up to whole words: width 65 gives (65 + 63) / 64 = 2 words, 16 bytes; width 0 gives
    // 0.
    if (bitsPerPixel == 1)
        return (w + 63) / 64 * 8;
    return w * std::size_t(bitsPerPixel / 8);
}

void ImageData::reshape(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel)
{
    // Must come before strideFor, whose cast to std::size_t would turn a negative width into a
    // huge one.
    if (width < 0 || width > maxSide || height < 0 || height > maxSide)
        throw std::invalid_argument("image side out of range");
    if (!isSupportedBitsPerPixel(bitsPerPixel))
        throw std::invalid_argument("unsupported bits per pixel");
    const std::size_t stride = strideFor(width, bitsPerPixel);
    if (stride * std::size_t(height) > maxBytes)
        throw std::invalid_argument("image too large");
    // Allocate first: a failed allocation leaves the image as it was.
    std::vector<std::uint8_t> bytes(stride * std::size_t(height), 0);
    // Nothing from here on throws, so buffer and layout change together; the old pixels are freed
    // with `bytes` on return.
    m_bytes.swap(bytes);
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_stride = stride;
}

void ImageData::swap(ImageData& other) noexcept
{
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_bitsPerPixel, other.m_bitsPerPixel);
    std::swap(m_colorType, other.m_colorType);
    std::swap(m_stride, other.m_stride);
    m_bytes.swap(other.m_bytes);
    m_palette.swap(other.m_palette);
}

} // namespace qel
