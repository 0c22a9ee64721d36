#include "cli/PalettePng.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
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
    std::size_t packedBytes;
    const std::function<void(int, uchar*)>& packedRow;
};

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

// One band of rows as raw deflate data: each row its filter byte and filtered pixels,
// compressed on its own and closed by a sync flush (the last band: by the final block), so
// that the bands laid end to end make one deflate stream. `adler` gets the Adler-32 of the
// band's uncompressed bytes and `crc` the CRC-32 of its deflate data, which the caller
// combines into the stream's and the chunk's. False when zlib runs out of memory.
struct Band {
    int top;
    int bottom; // one past
    std::string deflated;
    uLong adler = 0;
    uLong crc = 0;
    bool done = false;
};

constexpr uchar upFilter = 2;

// difference[i] = row[i] - above[i] (mod 256), 16 bytes at a time.
void subtractBytes(const uchar* row, const uchar* above, std::size_t count, uchar* difference)
{
    using Lanes = uchar __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + sizeof(Lanes) <= count; i += sizeof(Lanes)) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, row + i, sizeof a);
        std::memcpy(&b, above + i, sizeof b);
        const Lanes d = a - b;
        std::memcpy(difference + i, &d, sizeof d);
    }
    for (; i < count; ++i)
        difference[i] = uchar(row[i] - above[i]);
}

// zlib's memory, zero-filled as zlib asks, by writing: a thread's fresh pages that zlib read
// first would map the shared zero page, and its first write to each then replaced the page and
// flushed the address translations of every other running thread of the process (perf: the
// largest part of the kernel's time in an overlay run).
voidpf zeroedForZlib(voidpf, uInt items, uInt size)
{
    const std::size_t bytes = std::size_t(items) * std::size_t(size);
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory)
        std::memset(memory, 0, bytes);
    return memory;
}

void freeForZlib(voidpf, voidpf memory)
{
    std::free(memory);
}

bool deflateBand(const RowSource& rows, bool last, Band& band)
{
    z_stream stream {};
    stream.zalloc = zeroedForZlib;
    stream.zfree = freeForZlib;
    constexpr int rawDeflateWindowBits = -15;
    if (deflateInit2(&stream, 1, Z_DEFLATED, rawDeflateWindowBits, 8, Z_RLE) != Z_OK)
        return false;
    // Rows go to zlib some 64 KiB at a time: a call per row of a narrow image costs more than
    // its compression. Each row is filtered by the row above (PNG's filter "Up": the bytes'
    // differences), so that the rows of flat colour and of shapes that go on down the image are
    // zeros, which the run-length strategy takes in long matches instead of literals.
    const std::size_t lineBytes = rows.packedBytes + 1; // the filter byte, then the row
    const int rowsPerBatch = int(std::max<std::size_t>(1, (std::size_t(1) << 16) / lineBytes));
    std::vector<uchar> lines(lineBytes * std::size_t(rowsPerBatch), 0);
    std::vector<uchar> above(rows.packedBytes, 0); // the row above the first is zeros
    std::vector<uchar> row(rows.packedBytes);
    if (band.top > 0)
        rows.packedRow(band.top - 1, above.data());
    std::vector<uchar> out(1 << 16);
    band.adler = adler32_z(0, nullptr, 0);
    bool ok = true;
    for (int y = band.top; ok && y < band.bottom;) {
        const int batch = std::min(rowsPerBatch, band.bottom - y);
        for (int r = 0; r < batch; ++r) {
            rows.packedRow(y + r, row.data());
            uchar* line = lines.data() + std::size_t(r) * lineBytes;
            line[0] = upFilter;
            subtractBytes(row.data(), above.data(), rows.packedBytes, line + 1);
            above.swap(row);
        }
        y += batch;
        const std::size_t batchBytes = std::size_t(batch) * lineBytes;
        band.adler = adler32_z(band.adler, lines.data(), batchBytes);
        stream.next_in = lines.data();
        stream.avail_in = uInt(batchBytes);
        const int flush = y < band.bottom ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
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
    band.crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(band.deflated.data()),
        band.deflated.size());
    return ok;
}

void appendBigEndian(std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(char((value >> shift) & 0xff));
}

// The PNG chunk of `type` around `data`: length, type, data, CRC of type and data.
void appendChunk(std::string& png, const char (&type)[5], std::string_view data)
{
    appendBigEndian(png, std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    const auto* crcd = reinterpret_cast<const Bytef*>(png.data() + typeAt);
    appendBigEndian(png, std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), crcd, 4 + data.size())));
}

} // namespace

int paletteBitsPerPixel(qsizetype colours)
{
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

void packIndices(const uchar* indices, int width, int bits, uchar* packed)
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

// Rows are compressed in bands on several threads (a band per thread, at least 256 rows each)
// and the bands' deflate data joined into the one zlib stream of the image data, as parallel
// gzip does: an overlay of 8192 x 8192 pixels otherwise spends most of its time in zlib. The
// bands' checksums are taken on their threads too and combined, and the file is laid out
// once, each band copied into it once.
std::optional<std::string> palettePngOfRows(int width, int height, const QList<QRgb>& colours,
    const std::function<void(int, uchar*)>& packedRow)
{
    if (width <= 0 || height <= 0 || colours.isEmpty() || colours.size() > 256)
        return std::nullopt;
    try {
        const int bits = paletteBitsPerPixel(colours.size());
        const std::size_t packedBytes = (std::size_t(width) * std::size_t(bits) + 7) / 8;
        const RowSource rows {packedBytes, packedRow};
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
                    = deflateBand(rows, b + 1 == bandCount, bands[std::size_t(b)]);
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

        const std::string_view zlibHeader = "\x78\x01"; // deflate, 32 KiB window, fastest level
        std::size_t imageBytes = zlibHeader.size() + 4; // and the Adler-32 after the data
        uLong adler = adler32_z(0, nullptr, 0);
        for (const Band& band : bands) {
            if (!band.done)
                return std::nullopt;
            imageBytes += band.deflated.size();
            const auto bandBytes = z_off_t(band.bottom - band.top) * z_off_t(packedBytes + 1);
            adler = adler32_combine(adler, band.adler, bandBytes);
        }
        // A chunk's length is a 31-bit number.
        if (imageBytes > 0x7fffffffu)
            return std::nullopt;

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
        constexpr std::size_t chunkFrame = 12; // length, type, CRC
        std::string png;
        png.reserve(8 + 3 * chunkFrame + header.size() + palette.size() + imageBytes + chunkFrame);
        png = "\x89PNG\r\n\x1a\n";
        appendChunk(png, "IHDR", header);
        appendChunk(png, "PLTE", palette);

        appendBigEndian(png, std::uint32_t(imageBytes));
        const std::size_t typeAt = png.size();
        png.append("IDAT");
        png.append(zlibHeader);
        uLong crc = crc32_z(crc32_z(0, nullptr, 0),
            reinterpret_cast<const Bytef*>(png.data() + typeAt), png.size() - typeAt);
        for (const Band& band : bands) {
            png.append(band.deflated);
            crc = crc32_combine(crc, band.crc, z_off_t(band.deflated.size()));
        }
        const std::size_t adlerAt = png.size();
        appendBigEndian(png, std::uint32_t(adler));
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(png.data() + adlerAt), 4);
        appendBigEndian(png, std::uint32_t(crc));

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
    const int bits = paletteBitsPerPixel(image.colorCount());
    return palettePngOfRows(
        image.width(), image.height(), image.colorTable(), [&image, bits](int y, uchar* packed) {
            packIndices(image.constScanLine(y), image.width(), bits, packed);
        });
}

} // namespace qel::cli
