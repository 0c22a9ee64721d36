#include "cli/PalettePng.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

static_assert(
    std::endian::native == std::endian::little, "the row packing loads little-endian words");

namespace qel::cli {

namespace {

struct RowSource {
    int width;
    const std::function<void(int, uchar*)>& indicesOfRow;
};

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

// The PNG chunk of `type` around `data`: length, type, data, CRC of type and data.
void appendChunk(std::string& png, const char (&type)[5], std::string_view data)
{
    const auto appendBigEndian = [&png](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(char((value >> shift) & 0xff));
    };
    appendBigEndian(std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    const auto* crcd = reinterpret_cast<const Bytef*>(png.data() + typeAt);
    appendBigEndian(std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), crcd, 4 + data.size())));
}

// One band of rows as raw deflate data: each row its filter byte (none) and packed pixels,
// compressed on its own and closed by a sync flush (the last band: by the final block), so
// that the bands laid end to end make one deflate stream. `adler` gets the Adler-32 of the
// band's uncompressed bytes. False when zlib runs out of memory.
struct Band {
    int top;
    int bottom; // one past
    std::string deflated;
    uLong adler = 0;
    bool done = false;
};

bool deflateBand(const RowSource& rows, int bits, bool last, Band& band)
{
    z_stream stream {};
    constexpr int rawDeflateWindowBits = -15;
    if (deflateInit2(&stream, 1, Z_DEFLATED, rawDeflateWindowBits, 8, Z_RLE) != Z_OK)
        return false;
    const std::size_t packedBytes = (std::size_t(rows.width) * std::size_t(bits) + 7) / 8;
    std::vector<uchar> indices(static_cast<std::size_t>(rows.width));
    std::vector<uchar> line(packedBytes + 1, 0); // filter byte 0: none
    std::vector<uchar> out(1 << 16);
    band.adler = adler32_z(0, nullptr, 0);
    bool ok = true;
    for (int y = band.top; ok && y < band.bottom; ++y) {
        rows.indicesOfRow(y, indices.data());
        packRow(indices.data(), rows.width, bits, line.data() + 1);
        band.adler = adler32_z(band.adler, line.data(), line.size());
        stream.next_in = line.data();
        stream.avail_in = uInt(line.size());
        const bool lastRow = y + 1 == band.bottom;
        const int flush = !lastRow ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            const int result = deflate(&stream, flush);
            ok = result != Z_STREAM_ERROR;
            band.deflated.append(
                reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return ok;
}

} // namespace

// Rows are compressed in bands on several threads (a band per thread, at least 256 rows each)
// and the bands' deflate data joined into the one zlib stream of the image data, as parallel
// gzip does: an overlay of 8192 x 8192 pixels otherwise spends most of its time in zlib.
std::optional<std::string> palettePngOfRows(int width, int height, const QList<QRgb>& colours,
    const std::function<void(int, uchar*)>& indicesOfRow)
{
    if (width <= 0 || height <= 0 || colours.isEmpty() || colours.size() > 256)
        return std::nullopt;
    try {
        const int bits = bitsForColours(colours.size());
        const RowSource rows {width, indicesOfRow};
        constexpr int fewestRowsPerBand = 256;
        const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
        const int bandCount = std::clamp(height / fewestRowsPerBand, 1, threads);
        std::vector<Band> bands(static_cast<std::size_t>(bandCount));
        for (int b = 0; b < bandCount; ++b) {
            bands[std::size_t(b)].top = int(std::int64_t(height) * b / bandCount);
            bands[std::size_t(b)].bottom = int(std::int64_t(height) * (b + 1) / bandCount);
        }
        const auto compress = [&](int b) {
            try {
                bands[std::size_t(b)].done
                    = deflateBand(rows, bits, b + 1 == bandCount, bands[std::size_t(b)]);
            } catch (const std::bad_alloc&) {
                bands[std::size_t(b)].done = false;
            }
        };
        {
            std::vector<std::jthread> helpers;
            for (int b = 1; b < bandCount; ++b)
                helpers.emplace_back(compress, b);
            compress(0);
        }

        std::string image = "\x78\x01"; // zlib header: deflate, 32 KiB window, fastest level
        uLong adler = adler32_z(0, nullptr, 0);
        for (const Band& band : bands) {
            if (!band.done)
                return std::nullopt;
            image += band.deflated;
            const auto bandBytes = z_off_t(band.bottom - band.top)
                * z_off_t((std::size_t(width) * std::size_t(bits) + 7) / 8 + 1);
            adler = adler32_combine(adler, band.adler, bandBytes);
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            image.push_back(char((adler >> shift) & 0xff));

        std::string header(13, '\0');
        for (int i = 0; i < 4; ++i) {
            header[std::size_t(i)] = char((std::uint32_t(width) >> (24 - 8 * i)) & 0xff);
            header[std::size_t(4 + i)] = char((std::uint32_t(height) >> (24 - 8 * i)) & 0xff);
        }
        header[8] = char(bits);
        header[9] = 3; // palette; compression, filter and interlace methods 0
        std::string palette;
        for (const QRgb colour : colours) {
            palette.push_back(char(qRed(colour)));
            palette.push_back(char(qGreen(colour)));
            palette.push_back(char(qBlue(colour)));
        }
        std::string png = "\x89PNG\r\n\x1a\n";
        appendChunk(png, "IHDR", header);
        appendChunk(png, "PLTE", palette);
        appendChunk(png, "IDAT", image);
        appendChunk(png, "IEND", {});
        return png;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::system_error&) { // no thread could be started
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
    return palettePngOfRows(
        image.width(), image.height(), image.colorTable(), [&image](int y, uchar* indices) {
            std::copy_n(image.constScanLine(y), image.width(), indices);
        });
}

} // namespace qel::cli
