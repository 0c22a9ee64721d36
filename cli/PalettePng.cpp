#include "cli/PalettePng.h"

#include <QBuffer>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

static_assert(
    std::endian::native == std::endian::little, "the row packing loads little-endian words");

namespace qel::cli {

namespace {

int bitsForColours(qsizetype colours)
{
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

// One row of 8-bit indices packed at `bits` per pixel, the leftmost pixel in the high bits.
// The indices of one packed byte are loaded as a little-endian word and gathered with one
// multiplication: the multiplier shifts each index to its place in the top byte of the
// product, and every other partial product lands on bits of its own below that byte or above
// the word (indices below 2^bits cannot carry), so the top byte is exactly the packed one.
template <int Bits> void packRowAt(const uchar* indices, int width, uchar* packed)
{
    // 1 bit: index j to bit 63 - 9j; 2 bits: to 30 - 10j; 4 bits: to 12 - 12j.
    constexpr std::uint64_t multiplier = Bits == 1 ? 0x8040201008040201u
        : Bits == 2                                ? 0x40100401u
                                                   : 0x1001u;
    constexpr int shift = Bits == 1 ? 56 : Bits == 2 ? 24 : 8;
    constexpr int perByte = 8 / Bits;
    const int fullBytes = width / perByte;
    for (int b = 0; b < fullBytes; ++b) {
        std::uint64_t word = 0;
        std::memcpy(&word, indices + b * perByte, perByte);
        packed[b] = uchar((word * multiplier) >> shift);
    }
    const int rest = width - fullBytes * perByte;
    if (rest > 0) {
        unsigned byte = 0;
        for (int i = 0; i < rest; ++i)
            byte = (byte << Bits) | indices[fullBytes * perByte + i];
        packed[fullBytes] = uchar(byte << (Bits * (perByte - rest)));
    }
}

void packRow(const uchar* indices, int width, int bits, uchar* packed)
{
    switch (bits) {
    case 1:
        return packRowAt<1>(indices, width, packed);
    case 2:
        return packRowAt<2>(indices, width, packed);
    case 4:
        return packRowAt<4>(indices, width, packed);
    default:
        std::copy_n(indices, width, packed);
    }
}

void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) // outside the handler: png_error does not return
        png_error(png, "out of memory");
}

void flushNothing(png_structp)
{
}

// What the writing needs, made beforehand: the function that calls setjmp holds no object
// with a destructor, so that libpng's longjmp out of its calls skips nothing.
struct IndexedRows {
    int width;
    int height;
    const png_color* palette;
    int colours;
    int bits;
    const std::function<const uchar*(int)>* indicesOfRow;
    uchar* packed; // room for one packed row
    std::string* bytes;
};

bool writeRows(png_structp png, png_infop info, const IndexedRows& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, rows.bytes, appendToString, flushNothing);
    png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), rows.bits,
        PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, rows.palette, rows.colours);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y) {
        packRow((*rows.indicesOfRow)(y), rows.width, rows.bits, rows.packed);
        png_write_row(png, rows.packed);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::optional<std::string> palettePngOfRows(int width, int height, const QList<QRgb>& colours,
    const std::function<const uchar*(int)>& indicesOfRow)
{
    if (width <= 0 || height <= 0 || colours.isEmpty() || colours.size() > 256)
        return std::nullopt;
    try {
        std::vector<png_color> palette(std::size_t(colours.size()));
        for (qsizetype i = 0; i < colours.size(); ++i)
            palette[std::size_t(i)] = {png_byte(qRed(colours[i])), png_byte(qGreen(colours[i])),
                png_byte(qBlue(colours[i]))};
        std::vector<uchar> packed(static_cast<std::size_t>(width));
        std::string bytes;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (!png)
            return std::nullopt;
        png_infop info = png_create_info_struct(png);
        bool written = false;
        if (info)
            written = writeRows(png, info,
                {width, height, palette.data(), int(palette.size()), bitsForColours(colours.size()),
                    &indicesOfRow, packed.data(), &bytes});
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!written)
            return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> pngOf(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() == 0) {
        QByteArray png;
        QBuffer buffer(&png);
        // Qt turns quality q into zlib level (100 - q) * 9 / 91: 85 is level 1.
        constexpr int fastestCompressingQuality = 85;
        if (!buffer.open(QIODevice::WriteOnly)
            || !image.save(&buffer, "PNG", fastestCompressingQuality))
            return std::nullopt;
        return png.toStdString();
    }
    return palettePngOfRows(image.width(), image.height(), image.colorTable(),
        [&image](int y) { return image.constScanLine(y); });
}

} // namespace qel::cli
