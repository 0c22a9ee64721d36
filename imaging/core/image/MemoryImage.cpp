/*
 * Implements the image on one ImageData: the size and depth setters reshape it with the other two
 * values passed back unchanged, and CopyTo swaps a finished copy into the target.
 */
#include "imaging/core/image/MemoryImage.h"

#include <utility>

namespace qel {

MemoryImage::MemoryImage()
    : m_data(512, 480, 8, 0)
{
}

MemoryImage::MemoryImage(ImageData data)
    : m_data(std::move(data))
{
}

void MemoryImage::Width(std::int32_t width)
{
    m_data.reshape(width, m_data.height(), m_data.bitsPerPixel());
}

void MemoryImage::Height(std::int32_t height)
{
    m_data.reshape(m_data.width(), height, m_data.bitsPerPixel());
}

void MemoryImage::BitsPerPixel(std::int32_t bitsPerPixel)
{
    m_data.reshape(m_data.width(), m_data.height(), bitsPerPixel);
    // Tested after the reshape: a palette survives only at 8 bits with colour type 2.
    if (bitsPerPixel != 8 || m_data.colorType() != 2)
        m_data.palette().clear();
}

void MemoryImage::CopyTo(QelImage& target) const
{
    if (&target == this)
        return;
    ImageData copy = m_data; // copied first, so a failed copy leaves the target as it was
    target.data().swap(copy);
}

} // namespace qel
