/*
 * Turns an image in memory into the bytes of a complete bitmap file. The entry function at the end
 * checks the image's sides, picks one of three output formats and hands over to a routine that
 * works out the sizes, appends headers and palette, then appends the rows from the last to the
 * first. The output is built strictly by appending, so the order of the calls is the layout of the
 * file. The sizes written in the headers are computed before any pixel is encoded and must agree
 * with what the later steps append.
 */
#include "imaging/core/bitmap/BmpEncoder.h"

#include "imaging/core/bitmap/BmpFormat.h"

#include <array>
#include <new>

namespace qel {

namespace {

enum class Kind { Grey8, TwoLevel, Rgb24 };

// The depth is tested before the colour type, so a 1-bit image is two-level whatever its colour
// type. What is left over, including 8-bit images with a palette, is expanded to 24 bits.
Kind kindOf(const ImageData& image)
{
    if (image.bitsPerPixel() == 1)
        return Kind::TwoLevel;
    if (image.bitsPerPixel() == 8 && image.colorType() != 2)
        return Kind::Grey8;
    return Kind::Rgb24;
}

// Low byte first, as the format requires: 0x1234 is appended as 34 12. Bits above the lowest 16
// are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

// A palette entry takes four bytes, blue first and a zero last, whereas a pixel of a 24-bit row
// takes three.
void putEntry(
    std::vector<std::uint8_t>& out, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    out.insert(out.end(), {blue, green, red, 0});
}

// The image keeps pixel 0 in the low bit of a byte and the file wants it in the high bit, so bit n
// moves to bit 7 - n: 0x01 becomes 0x80 and 0x03 becomes 0xC0.
std::array<std::uint8_t, 256> reversedBits()
{
    std::array<std::uint8_t, 256> table {};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed |= ((byte >> bit) & 1u) << (7 - bit);
        table[byte] = std::uint8_t(reversed);
    }
    return table;
}

// Appends one image row in file order: grey levels as they are, two-level pixels with
// pixel 0 in the high bit, colours as blue, green, red.
class RowEncoder {
public:
    RowEncoder(const ImageData& image, Kind kind)
        : m_image(image)
        , m_kind(kind)
    {
        if (kind == Kind::TwoLevel)
            m_reversed = reversedBits();
    }

    void append(std::int32_t y, std::vector<std::uint8_t>& out) const
    {
        const std::uint8_t* row = m_image.row(y);
        const auto width = std::size_t(m_image.width());
        switch (m_kind) {
        case Kind::Grey8:
            out.insert(out.end(), row, row + width);
            break;
        case Kind::TwoLevel: {
            const std::size_t bytes = (width + 7) / 8;
            for (std::size_t i = 0; i < bytes; ++i)
                out.push_back(m_reversed[row[i]]);
            // For width 10 the last byte holds 2 pixels and the mask's low byte is 0xC0. A width
            // divisible by 8 must skip this: the shift would be 8 and would blank the last eight
            // pixels.
            if (width % 8 != 0) // padding bits are 0 in the image; keep them so
                out.back() = std::uint8_t(out.back() & (0xFFu << (8 - width % 8)));
            break;
        }
        case Kind::Rgb24:
            appendColour(row, width, out);
            break;
        }
    }

private:
    void appendColour(
        const std::uint8_t* row, std::size_t width, std::vector<std::uint8_t>& out) const
    {
        const auto& palette = m_image.palette();
        for (std::size_t x = 0; x < width; ++x) {
            PaletteEntry colour;
            switch (m_image.bitsPerPixel()) {
            case 8:
                // An index past the palette leaves the colour at its default instead of reading
                // beyond the entries.
                if (row[x] < palette.size())
                    colour = palette[row[x]];
                break;
            case 24:
                colour = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                break;
            default:
                // The fourth byte of each pixel is not written.
                colour = {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
                break;
            }
            out.insert(out.end(), {colour.blue, colour.green, colour.red});
        }
    }

    const ImageData& m_image;
    Kind m_kind;
    std::array<std::uint8_t, 256> m_reversed {};
};

// Relies on the caller having checked the sides, which keeps the 32-bit arithmetic from
// overflowing. An allocation failure passes through to the caller with the file partly filled.
void encodeChecked(const ImageData& image, Kind kind, std::vector<std::uint8_t>& file)
{
    const std::uint32_t bits = kind == Kind::Grey8 ? 8 : kind == Kind::TwoLevel ? 1 : 24;
    const std::uint32_t paletteEntries = kind == Kind::Grey8 ? 256 : kind == Kind::TwoLevel ? 2 : 0;
    const auto width = std::uint32_t(image.width());
    const auto height = std::uint32_t(image.height());
    // Rows are rounded up to whole 32-bit units. Width 10 at 24 bits gives 271 / 32 = 8 units, or
    // 32 bytes, of which 30 carry pixels and 2 are padding.
    const std::uint32_t rowBytes = (width * bits + 31) / 32 * 4;
    const std::uint32_t rowPadding = rowBytes - (width * bits + 7) / 8;
    const std::uint32_t pixelOffset
        = bmp::fileHeaderSize + bmp::infoHeaderSize + paletteEntries * 4;
    // At most 16384 * 49152 + 2 KB, below 2^32.
    const std::uint32_t imageBytes = rowBytes * height;
    const std::uint32_t fileBytes = pixelOffset + imageBytes;

    file.clear();
    file.reserve(fileBytes); // filled by appending: no pass to zero it first
    file.push_back('B');
    file.push_back('M');
    put32(file, fileBytes);
    put32(file, 0);
    put32(file, pixelOffset);
    put32(file, bmp::infoHeaderSize);
    put32(file, width);
    put32(file, height); // positive: bottom-up
    put16(file, 1); // planes
    put16(file, bits);
    put32(file, bmp::compressionNone);
    put32(file, imageBytes);
    put32(file, std::uint32_t(bmp::dotsPerMetre72Dpi));
    put32(file, std::uint32_t(bmp::dotsPerMetre72Dpi));
    put32(file, paletteEntries);
    put32(file, 0); // every colour important
    if (kind == Kind::Grey8) {
        for (std::uint32_t level = 0; level < 256; ++level)
            putEntry(file, std::uint8_t(level), std::uint8_t(level), std::uint8_t(level));
    } else if (kind == Kind::TwoLevel) {
        putEntry(file, 0, 0, 0);
        putEntry(file, 255, 255, 255);
    }

    const RowEncoder encoder(image, kind);
    // The signed counter lets the loop end after row 0.
    for (std::int32_t y = image.height() - 1; y >= 0; --y) {
        encoder.append(y, file);
        file.insert(file.end(), rowPadding, 0);
    }
}

} // namespace

BmpError encodeBmp(const ImageData& image, std::vector<std::uint8_t>& file)
{
    // Clearing first leaves the result empty on the early returns, yet keeps its capacity for the
    // next image.
    file.clear();
    if (image.width() == 0 || image.height() == 0)
        return BmpError::EmptyImage;
    if (image.width() > maxBmpSide || image.height() > maxBmpSide)
        return BmpError::TooLarge;
    try {
        encodeChecked(image, kindOf(image), file);
    } catch (const std::bad_alloc&) {
        file.clear();
        file.shrink_to_fit();
        return BmpError::OutOfMemory;
    }
    return BmpError::Success;
}

} // namespace qel
