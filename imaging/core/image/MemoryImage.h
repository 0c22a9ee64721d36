/*
 * Declares a QelImage whose whole state is one ImageData member: the getters read it and the
 * setters change it in place, so no size, depth or colour type is cached beside it.
 */
#pragma once

#include "imaging/core/QelImage.h"

namespace qel {

// The image buffer held in memory. Starts as a 512 x 480, 8-bit grey, all black image.
class MemoryImage final : public QelImage {
public:
    MemoryImage();
    explicit MemoryImage(ImageData data);

    std::int32_t Width() const override { return m_data.width(); }
    void Width(std::int32_t width) override;
    std::int32_t Height() const override { return m_data.height(); }
    void Height(std::int32_t height) override;
    std::int32_t BitsPerPixel() const override { return m_data.bitsPerPixel(); }
    void BitsPerPixel(std::int32_t bitsPerPixel) override;
    std::int32_t ColorType() const override { return m_data.colorType(); }
    void ColorType(std::int32_t colorType) override { m_data.setColorType(colorType); }

    void CopyTo(QelImage& target) const override;

    // Gives write access to the whole buffer; CopyTo swaps new contents into its target through
    // this.
    ImageData& data() override { return m_data; }
    const ImageData& data() const override { return m_data; }

private:
    ImageData m_data;
};

} // namespace qel
