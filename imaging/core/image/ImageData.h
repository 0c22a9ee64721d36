#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

// One RGB palette entry.
struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The pixels of one image and their layout. Every state of an ImageData is a valid image:
// the byte buffer always holds exactly height() * stride() bytes.
//
// Layouts, by bits per pixel:
//  - 8: one byte per pixel, rows of width() bytes. ColorType 0: grey levels (the 8-bit grey
//    image). ColorType 2: indices into palette(); an index outside the palette shows black.
//    ColorType 1: treated like 0 (a grey ramp).
//  - 1: two-level, bit-packed. Pixel x of a row is bit (x % 64) of the little-endian 64-bit
//    word x / 64, so a row can be scanned a machine word at a time; 1 = white, 0 = black.
//    Rows are padded to whole 64-bit words and the padding bits are always 0.
//  - 24: three bytes per pixel in the order red, green, blue (ColorType 1).
//  - 32: four bytes per pixel in the order red, green, blue, unused (ColorType 1).
// Rows are stored top row first. Width and height may be 0 (an empty image).
class ImageData {
public:
    // Limits that keep every request within reach of a workstation's memory.
    static constexpr std::int32_t maxSide = 32768;
    static constexpr std::size_t maxBytes = std::size_t(1) << 32;

    ImageData() = default;
    ImageData(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
        std::int32_t colorType = 0);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    std::int32_t bitsPerPixel() const { return m_bitsPerPixel; }
    std::int32_t colorType() const { return m_colorType; }
    std::size_t stride() const { return m_stride; }

    // True for the formats the layouts above describe.
    static bool isSupportedBitsPerPixel(std::int32_t bitsPerPixel);
    // Bytes per row for a width and depth (1-bit rows padded to 64-bit words).
    static std::size_t strideFor(std::int32_t width, std::int32_t bitsPerPixel);

    // Re-shapes the image; the pixels become all black (0). Throws std::invalid_argument for a
    // side outside 0..maxSide, more than maxBytes of pixels or an unsupported depth, and
    // std::bad_alloc when memory runs out; in both cases the image is unchanged.
    void reshape(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel);
    // Only the interpretation of the bytes changes; any value is kept.
    void setColorType(std::int32_t colorType) { m_colorType = colorType; }

    std::uint8_t* row(std::int32_t y) { return m_bytes.data() + std::size_t(y) * m_stride; }
    const std::uint8_t* row(std::int32_t y) const
    {
        return m_bytes.data() + std::size_t(y) * m_stride;
    }
    std::uint8_t* bytes() { return m_bytes.data(); }
    const std::uint8_t* bytes() const { return m_bytes.data(); }
    std::size_t byteCount() const { return m_bytes.size(); }

    // The colour palette of a ColorType 2 image (empty otherwise).
    std::vector<PaletteEntry>& palette() { return m_palette; }
    const std::vector<PaletteEntry>& palette() const { return m_palette; }

    // Pixel access for a two-level image.
    bool bit(std::int32_t x, std::int32_t y) const { return (row(y)[x >> 3] >> (x & 7)) & 1u; }
    void setBit(std::int32_t x, std::int32_t y, bool white)
    {
        auto* byte = row(y) + (x >> 3);
        const auto mask = std::uint8_t(1u << (x & 7));
        *byte = white ? std::uint8_t(*byte | mask) : std::uint8_t(*byte & ~mask);
    }

    bool isGrey8() const { return m_bitsPerPixel == 8 && m_colorType == 0; }

    void swap(ImageData& other) noexcept;
    friend bool operator==(const ImageData&, const ImageData&) = default;

private:
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_bitsPerPixel = 8;
    std::int32_t m_colorType = 0;
    std::size_t m_stride = 0;
    std::vector<std::uint8_t> m_bytes;
    std::vector<PaletteEntry> m_palette;
};

} // namespace qel
