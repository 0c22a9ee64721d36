#include "imaging/core/bitmap/BmpDecoder.h"

#include "imaging/core/bitmap/BmpFormat.h"
#include "imaging/core/detection/BinarizeRow.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace qel {

namespace {

enum class Output { Grey8, Indexed8, TwoLevel, Rgb24, Rgb32 };

// What the headers say about the pixel rows, after every range check.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0; // rows, always positive
    bool topDown = false;
    std::int32_t bitsPerPixel = 0;
    std::uint64_t rowBytes = 0; // one file row with its padding to 4 bytes
    std::uint64_t pixelOffset = 0;
    std::vector<PaletteEntry> palette; // the entries an index of this depth can reach
    std::uint32_t paletteCount = 0; // entries the file declares (indices must be below)
    Output output = Output::Grey8;
};

bool isKnownInfoHeaderSize(std::uint32_t size)
{
    switch (size) {
    case bmp::coreHeaderSize:
    case bmp::os2ShortHeaderSize:
    case bmp::infoHeaderSize:
    case bmp::v2HeaderSize:
    case bmp::v3HeaderSize:
    case bmp::os2HeaderSize:
    case bmp::v4HeaderSize:
    case bmp::v5HeaderSize:
        return true;
    default:
        return false;
    }
}

// OS/2 2.x headers number their compressions differently (3 Huffman, 4 RLE24); every
// known value other than BI_RGB is a variant this codec leaves alone.
bool isKnownCompression(std::uint32_t compression, bool os2)
{
    if (os2)
        return compression <= 4;
    return compression <= 6 || (compression >= 11 && compression <= 13);
}

bool isKnownBitCount(std::uint32_t bits, std::uint32_t compression, bool os2)
{
    switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 64:
        return true;
    case 0: // the depth of an embedded JPEG or PNG is the embedded file's
        return !os2 && (compression == bmp::compressionJpeg || compression == bmp::compressionPng);
    default:
        return false;
    }
}

bool isDecodedBitCount(std::int32_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

int lumaTimes1000(const PaletteEntry& e)
{
    return 299 * e.red + 587 * e.green + 114 * e.blue;
}

// The info header's fields, whichever of its sizes the file uses.
struct InfoHeader {
    bool core = false; // OS/2 1.x: 16-bit sides, 3-byte palette entries, no entry count
    bool os2 = false; // OS/2 2.x: its own compression numbers
    std::uint64_t headersEnd = 0; // file header plus info header
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: top-down
    std::uint32_t planes = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::uint64_t pixelOffset = 0;
};

BmpError readInfoHeader(
    std::span<const std::uint8_t> head, std::uint64_t fileSize, InfoHeader& info)
{
    if (head.size() < bmp::minimumFileSize || head[0] != 'B' || head[1] != 'M')
        return BmpError::NotBitmap;
    const std::uint32_t size = bmp::le32(head, 14);
    if (!isKnownInfoHeaderSize(size))
        return BmpError::CorruptHeader;
    info.headersEnd = bmp::fileHeaderSize + std::uint64_t(size);
    if (info.headersEnd > fileSize) // `head` holds all of the file up to its palette's end
        return BmpError::Truncated;

    info.core = size == bmp::coreHeaderSize;
    info.os2 = size == bmp::os2ShortHeaderSize || size == bmp::os2HeaderSize;
    if (info.core) {
        info.width = bmp::le16(head, 18);
        info.height = bmp::le16(head, 20);
        info.planes = bmp::le16(head, 22);
        info.bits = bmp::le16(head, 24);
    } else {
        info.width = std::int32_t(bmp::le32(head, 18));
        info.height = std::int32_t(bmp::le32(head, 22));
        info.planes = bmp::le16(head, 26);
        info.bits = bmp::le16(head, 28);
    }
    info.compression = size >= 20 ? bmp::le32(head, 30) : 0;
    info.colorsUsed = size >= 36 ? bmp::le32(head, 46) : 0;
    info.pixelOffset = bmp::le32(head, 10);
    return BmpError::Success;
}

// Ranges first, then sizes, then what this codec decodes: a huge RLE file is TooLarge,
// a reasonable one UnsupportedVariant.
BmpError checkInfoHeader(const InfoHeader& info)
{
    if (info.planes != 1 || !isKnownCompression(info.compression, info.os2)
        || !isKnownBitCount(info.bits, info.compression, info.os2) || info.width <= 0
        || info.height == 0)
        return BmpError::CorruptHeader;
    if (info.width > maxBmpSide || std::abs(info.height) > maxBmpSide)
        return BmpError::TooLarge;
    if (info.compression != bmp::compressionNone || !isDecodedBitCount(std::int32_t(info.bits)))
        return BmpError::UnsupportedVariant;
    return BmpError::Success;
}

// The palette must lie whole between the headers and the pixels.
BmpError readPalette(std::span<const std::uint8_t> head, const InfoHeader& info, Layout& layout)
{
    if (info.bits > 8) // a table here is only a hint for old displays: not needed
        return info.pixelOffset < info.headersEnd ? BmpError::CorruptHeader : BmpError::Success;
    const std::uint32_t reachable = 1u << info.bits;
    const std::uint64_t entrySize = info.core ? 3 : 4;
    std::uint64_t count;
    if (info.core) {
        // No entry count: the palette fills the room before the pixels, up to the
        // depth's maximum.
        const std::uint64_t room
            = info.pixelOffset > info.headersEnd ? info.pixelOffset - info.headersEnd : 0;
        count = std::min<std::uint64_t>(reachable, room / entrySize);
        if (count == 0)
            return BmpError::CorruptHeader;
    } else {
        count = info.colorsUsed == 0 ? reachable : info.colorsUsed;
        if (count > 256)
            return BmpError::CorruptHeader;
    }
    const std::uint64_t paletteEnd = info.headersEnd + count * entrySize;
    if (info.pixelOffset < paletteEnd)
        return BmpError::CorruptHeader;
    if (paletteEnd > head.size()) // only when the file is shorter than its palette
        return BmpError::Truncated;

    layout.paletteCount = std::uint32_t(count);
    const auto usable = std::size_t(std::min<std::uint64_t>(count, reachable));
    layout.palette.resize(usable);
    for (std::size_t i = 0; i < usable; ++i) {
        const std::size_t at = info.headersEnd + i * entrySize;
        layout.palette[i] = PaletteEntry {head[at + 2], head[at + 1], head[at]};
    }
    return BmpError::Success;
}

Output outputFor(const Layout& layout)
{
    switch (layout.bitsPerPixel) {
    case 1:
        return Output::TwoLevel;
    case 24:
        return Output::Rgb24;
    case 32:
        return Output::Rgb32;
    default: {
        const bool allGrey = std::all_of(layout.palette.begin(), layout.palette.end(),
            [](const PaletteEntry& e) { return e.red == e.green && e.green == e.blue; });
        return layout.bitsPerPixel == 8 && allGrey ? Output::Grey8 : Output::Indexed8;
    }
    }
}

// `head` holds the file's first bytes, up to maxHeadersBytes (all of a shorter file).
BmpError parseLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize, Layout& layout)
{
    InfoHeader info;
    if (BmpError e = readInfoHeader(head, fileSize, info); e != BmpError::Success)
        return e;
    if (BmpError e = checkInfoHeader(info); e != BmpError::Success)
        return e;
    layout.width = std::int32_t(info.width);
    layout.height = std::int32_t(std::abs(info.height));
    layout.topDown = info.height < 0;
    layout.bitsPerPixel = std::int32_t(info.bits);
    layout.rowBytes = (std::uint64_t(info.width) * info.bits + 31) / 32 * 4;
    layout.pixelOffset = info.pixelOffset;
    if (BmpError e = readPalette(head, info, layout); e != BmpError::Success)
        return e;
    // No overflow: the offset is below 2^32, the rows below 2^32 bytes.
    if (layout.pixelOffset + layout.rowBytes * std::uint64_t(layout.height) > fileSize)
        return BmpError::Truncated;
    layout.output = outputFor(layout);
    return BmpError::Success;
}

// Turns file rows into image rows. Each decode reports whether an index lay outside the
// palette; rows are independent, so any chunking of the pixel data gives the same image.
class RowDecoder {
public:
    explicit RowDecoder(const Layout& layout)
        : m_layout(layout)
    {
        switch (layout.output) {
        case Output::Grey8:
        case Output::Indexed8:
            prepareByteTable();
            break;
        case Output::TwoLevel:
            prepareBitTable();
            break;
        default:
            break;
        }
    }

    // Returns false when a pixel's index is not in the palette.
    bool decode(const std::uint8_t* in, std::uint8_t* out) const
    {
        switch (m_layout.output) {
        case Output::Grey8:
        case Output::Indexed8:
            return m_layout.bitsPerPixel == 8 ? decodeBytes(in, out) : decodePacked(in, out);
        case Output::TwoLevel:
            return decodeBits(in, out);
        case Output::Rgb24:
            decodeRgb(in, out, 3, 3);
            return true;
        case Output::Rgb32:
            decodeRgb(in, out, 4, 4);
            return true;
        }
        return false;
    }

    // True when every file byte is its own grey level and any byte is allowed: a file row
    // is then its image row, with nothing to check.
    bool rowIsItsOwnGreyImage() const
    {
        return m_layout.output == Output::Grey8 && m_layout.bitsPerPixel == 8 && m_identity
            && m_layout.paletteCount >= 256;
    }

private:
    void prepareByteTable()
    {
        const auto count = m_layout.paletteCount;
        m_identity = true;
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint16_t value = invalidIndex;
            if (i < count)
                value
                    = m_layout.output == Output::Grey8 ? m_layout.palette[i].red : std::uint16_t(i);
            m_byteTable[i] = value;
            if (i < count && value != i)
                m_identity = false;
        }
    }

    // The file packs pixel 0 into the high bit; the image wants it in the low bit and
    // white as 1. One table lookup per byte does both.
    void prepareBitTable()
    {
        const auto& palette = m_layout.palette;
        std::array<bool, 2> white {};
        const int luma0 = lumaTimes1000(palette[0]);
        const int luma1 = palette.size() > 1 ? lumaTimes1000(palette[1]) : luma0;
        if (luma0 != luma1) {
            white[1] = luma1 > luma0;
            white[0] = !white[1];
        } else {
            white[0] = white[1] = luma0 >= 128 * 1000;
        }
        for (int byte = 0; byte < 256; ++byte) {
            std::uint8_t mapped = 0;
            for (int pixel = 0; pixel < 8; ++pixel) {
                const int index = (byte >> (7 - pixel)) & 1;
                if (white[std::size_t(index)])
                    mapped = std::uint8_t(mapped | (1u << pixel));
            }
            m_bitTable[std::size_t(byte)] = mapped;
        }
    }

    bool decodeBytes(const std::uint8_t* in, std::uint8_t* out) const
    {
        const auto width = std::size_t(m_layout.width);
        if (m_identity) {
            // The common case (our own files): a copy, and one scan for the largest index.
            std::memcpy(out, in, width);
            if (m_layout.paletteCount >= 256)
                return true;
            std::uint8_t largest = 0;
            for (std::size_t x = 0; x < width; ++x)
                largest = std::max(largest, in[x]);
            return largest < m_layout.paletteCount;
        }
        std::uint16_t seen = 0;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint16_t value = m_byteTable[in[x]];
            out[x] = std::uint8_t(value);
            seen |= value;
        }
        return (seen & invalidIndex) == 0;
    }

    bool decodePacked(const std::uint8_t* in, std::uint8_t* out) const
    {
        const auto bits = unsigned(m_layout.bitsPerPixel);
        const unsigned perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        std::uint16_t seen = 0;
        for (std::int32_t x = 0; x < m_layout.width; ++x) {
            const unsigned shift = 8 - bits * (unsigned(x) % perByte + 1);
            const unsigned index = (in[unsigned(x) / perByte] >> shift) & mask;
            const std::uint16_t value = m_byteTable[index];
            out[x] = std::uint8_t(value);
            seen |= value;
        }
        return (seen & invalidIndex) == 0;
    }

    bool decodeBits(const std::uint8_t* in, std::uint8_t* out) const
    {
        const auto fullBytes = std::size_t(m_layout.width) / 8;
        const unsigned rest = unsigned(m_layout.width) % 8;
        std::uint8_t used = 0; // every index bit inside the width, to find index 1
        for (std::size_t i = 0; i < fullBytes; ++i) {
            out[i] = m_bitTable[in[i]];
            used |= in[i];
        }
        if (rest != 0) {
            const auto inside = std::uint8_t(0xFFu << (8 - rest));
            out[fullBytes] = std::uint8_t(m_bitTable[in[fullBytes] & inside] & ((1u << rest) - 1));
            used |= std::uint8_t(in[fullBytes] & inside);
        }
        return m_layout.paletteCount > 1 || used == 0;
    }

    void decodeRgb(const std::uint8_t* in, std::uint8_t* out, int inStep, int outStep) const
    {
        for (std::int32_t x = 0; x < m_layout.width; ++x) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (outStep == 4)
                out[3] = 0;
            in += inStep;
            out += outStep;
        }
    }

    static constexpr std::uint16_t invalidIndex = 0x100;

    const Layout& m_layout;
    std::array<std::uint16_t, 256> m_byteTable {};
    std::array<std::uint8_t, 256> m_bitTable {};
    bool m_identity = false;
};

std::int32_t bitsPerPixelOf(Output output)
{
    switch (output) {
    case Output::TwoLevel:
        return 1;
    case Output::Rgb24:
        return 24;
    case Output::Rgb32:
        return 32;
    default:
        return 8;
    }
}

// Takes over `reusable` when it has the file's shape, so that no new buffer is needed.
// Every byte of a row is written by the decoder except the word padding of two-level
// rows, which must be 0 and is cleared here.
bool reuse(const Layout& layout, ImageData& reusable, ImageData& decoded)
{
    if (reusable.width() != layout.width || reusable.height() != layout.height
        || reusable.bitsPerPixel() != bitsPerPixelOf(layout.output) || reusable.byteCount() == 0)
        return false;
    decoded.swap(reusable);
    const bool indexed = layout.output == Output::Indexed8;
    decoded.setColorType(indexed                                               ? 2
            : layout.output == Output::Rgb24 || layout.output == Output::Rgb32 ? 1
                                                                               : 0);
    decoded.palette() = indexed ? layout.palette : std::vector<PaletteEntry>();
    if (layout.output == Output::TwoLevel)
        std::memset(decoded.bytes(), 0, decoded.byteCount());
    return true;
}

ImageData newImageFor(const Layout& layout)
{
    switch (layout.output) {
    case Output::Grey8:
        return ImageData(layout.width, layout.height, 8, 0);
    case Output::Indexed8: {
        ImageData image(layout.width, layout.height, 8, 2);
        image.palette() = layout.palette;
        return image;
    }
    case Output::TwoLevel:
        return ImageData(layout.width, layout.height, 1, 0);
    case Output::Rgb24:
        return ImageData(layout.width, layout.height, 24, 1);
    case Output::Rgb32:
        return ImageData(layout.width, layout.height, 32, 1);
    }
    throw std::logic_error("unknown bitmap output");
}

// About a megabyte of file rows per read: large enough for the system call to cost
// nothing, small enough to stay in the cache while it is decoded.
constexpr std::uint64_t chunkBytes = std::uint64_t(1) << 20;

// The rows of an uncompressed 8-bit grey file binarized straight from the chunks as they are
// read, the chunks shared out among a few threads (each takes the next chunk left, reads it into
// its own scratch and binarizes its rows into their own bytes of `decoded`): reading 64 MiB from
// the page cache and binarizing it were most of qelmeasure's time on an 8192 x 8192 image, and
// both go several times faster on several cores. Where no thread can be started, the calling
// thread reads what is left. The error of the first chunk that failed, as reading them in order
// would give.
BmpError binarizeGreyRowsOnThreads(
    BmpByteSource& source, const Layout& layout, ImageData& decoded, std::uint8_t threshold)
{
    constexpr unsigned mostThreads = 4; // beyond them the memory's bandwidth is the limit
    const std::uint64_t rowsPerChunk = std::max<std::uint64_t>(1, chunkBytes / layout.rowBytes);
    const std::uint64_t chunks = (std::uint64_t(layout.height) + rowsPerChunk - 1) / rowsPerChunk;
    std::atomic<std::uint64_t> nextChunk {0};
    std::mutex failureGuard;
    std::uint64_t failedChunk = chunks;
    BmpError failure = BmpError::Success;
    std::atomic<bool> failed {false};
    const auto readChunks = [&] {
        std::vector<std::uint8_t> scratch;
        for (std::uint64_t c = nextChunk++; c < chunks && !failed.load(); c = nextChunk++) {
            const auto first = std::int32_t(c * rowsPerChunk);
            const auto rows = std::int32_t(
                std::min<std::uint64_t>(rowsPerChunk, std::uint64_t(layout.height - first)));
            const std::uint64_t offset
                = layout.pixelOffset + std::uint64_t(first) * layout.rowBytes;
            std::span<const std::uint8_t> chunk;
            BmpError e = BmpError::OutOfMemory;
            try {
                e = source.read(offset, std::size_t(rows * layout.rowBytes), chunk, scratch);
            } catch (const std::bad_alloc&) {
            }
            if (e != BmpError::Success) {
                const std::lock_guard lock(failureGuard);
                if (c < failedChunk) {
                    failedChunk = c;
                    failure = e;
                }
                failed = true;
                return;
            }
            for (std::int32_t r = 0; r < rows; ++r) {
                const std::int32_t fileRow = first + r;
                const std::int32_t y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
                binarizeRow(chunk.data() + std::size_t(r) * layout.rowBytes, decoded.row(y),
                    layout.width, threshold);
            }
        }
    };
    {
        const auto helpers = unsigned(std::min<std::uint64_t>(
            std::min(mostThreads, std::max(1u, std::thread::hardware_concurrency())) - 1,
            chunks - 1));
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < helpers; ++t) {
            try {
                threads.emplace_back(readChunks);
            } catch (const std::system_error&) {
                break;
            }
        }
        readChunks();
    }
    return failure;
}

// `binarizeAt`, when given, turns a grey file into its two-level image at that threshold,
// a row at a time through one grey row, so that the grey image is never held whole.
BmpError decodeChecked(BmpByteSource& source, ImageData& image, ImageData* reusable,
    const std::uint8_t* binarizeAt = nullptr)
{
    std::vector<std::uint8_t> scratch;
    std::span<const std::uint8_t> head;
    const std::uint64_t fileSize = source.size();
    const auto headBytes = std::size_t(std::min<std::uint64_t>(fileSize, bmp::maxHeadersBytes));
    if (BmpError e = source.read(0, headBytes, head, scratch); e != BmpError::Success)
        return e;
    Layout layout;
    if (BmpError e = parseLayout(head, fileSize, layout); e != BmpError::Success)
        return e;

    // Only now, with the file known to hold every row, is the image allocated.
    const bool binarizing = binarizeAt && layout.output == Output::Grey8;
    ImageData decoded;
    const bool reused = !binarizing && reusable && reuse(layout, *reusable, decoded);
    if (binarizing)
        decoded = ImageData(layout.width, layout.height, 1, 0);
    else if (!reused)
        decoded = newImageFor(layout);
    std::vector<std::uint8_t> greyRow(binarizing ? std::size_t(layout.width) : 0);
    // A failure hands a reused buffer back, so the caller's spare survives it.
    const auto fail = [&](BmpError error) {
        if (reused)
            reusable->swap(decoded);
        return error;
    };
    const RowDecoder decoder(layout);
    const bool greyIsFileRow = decoder.rowIsItsOwnGreyImage();
    if (binarizing && greyIsFileRow && source.readsConcurrently()) {
        if (BmpError e = binarizeGreyRowsOnThreads(source, layout, decoded, *binarizeAt);
            e != BmpError::Success)
            return e;
        image.swap(decoded);
        return BmpError::Success;
    }
    const std::uint64_t rowsPerChunk = std::max<std::uint64_t>(1, chunkBytes / layout.rowBytes);
    for (std::int32_t first = 0; first < layout.height;) {
        const auto rows = std::int32_t(
            std::min<std::uint64_t>(rowsPerChunk, std::uint64_t(layout.height - first)));
        std::span<const std::uint8_t> chunk;
        const std::uint64_t offset = layout.pixelOffset + std::uint64_t(first) * layout.rowBytes;
        if (BmpError e = source.read(offset, std::size_t(rows * layout.rowBytes), chunk, scratch);
            e != BmpError::Success)
            return fail(e);
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::int32_t fileRow = first + r;
            const std::int32_t y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
            const std::uint8_t* in = chunk.data() + std::size_t(r) * layout.rowBytes;
            if (binarizing && greyIsFileRow) {
                binarizeRow(in, decoded.row(y), layout.width, *binarizeAt);
                continue;
            }
            if (!decoder.decode(in, binarizing ? greyRow.data() : decoded.row(y)))
                return fail(BmpError::PaletteIndexOutOfRange);
            if (binarizing)
                binarizeRow(greyRow.data(), decoded.row(y), layout.width, *binarizeAt);
        }
        first += rows;
    }
    image.swap(decoded);
    return BmpError::Success;
}

} // namespace

BmpError BmpMemorySource::read(std::uint64_t offset, std::size_t count,
    std::span<const std::uint8_t>& view, std::vector<std::uint8_t>&)
{
    if (offset > m_bytes.size() || count > m_bytes.size() - offset)
        return BmpError::Truncated;
    view = m_bytes.subspan(std::size_t(offset), count);
    return BmpError::Success;
}

BmpError decodeBmp(BmpByteSource& source, ImageData& image, ImageData* reusable)
{
    try {
        return decodeChecked(source, image, reusable);
    } catch (const std::bad_alloc&) {
        return BmpError::OutOfMemory;
    } catch (const std::invalid_argument&) {
        return BmpError::TooLarge; // the image buffer's own limits, below ours in practice
    }
}

BmpError decodeBmpBinarizingGrey(BmpByteSource& source, ImageData& image, std::uint8_t threshold)
{
    try {
        return decodeChecked(source, image, nullptr, &threshold);
    } catch (const std::bad_alloc&) {
        return BmpError::OutOfMemory;
    } catch (const std::invalid_argument&) {
        return BmpError::TooLarge;
    }
}

BmpError decodeBmp(std::span<const std::uint8_t> bytes, ImageData& image)
{
    BmpMemorySource source(bytes);
    return decodeBmp(source, image);
}

} // namespace qel
