#include "cli/PackedRowComposer.h"

#include "cli/PalettePng.h"

#include <cstring>

namespace qel::cli {

namespace {

// Pixels [begin, end) of a packed row set to `index`: the bytes wholly inside in one fill, the
// bytes at either end through a mask of their pixels (the leftmost pixel in the high bits).
template <int Bits> void fillPacked(uchar* packed, int begin, int end, unsigned index)
{
    constexpr int perByte = 8 / Bits;
    const auto pattern = uchar(index * (0xffu / ((1u << Bits) - 1))); // index in every pixel
    const auto maskOf = [](int from, int to) { // pixels [from, to) of one byte
        return uchar((0xffu >> (Bits * from)) & (0xffu << (8 - Bits * to)));
    };
    const auto paint = [&](int byte, uchar mask) {
        packed[byte] = uchar((packed[byte] & ~mask) | (pattern & mask));
    };
    const int firstByte = begin / perByte;
    const int lastByte = (end - 1) / perByte;
    const int lastEnd = (end - 1) % perByte + 1;
    if (firstByte == lastByte)
        return paint(firstByte, maskOf(begin % perByte, lastEnd));
    paint(firstByte, maskOf(begin % perByte, perByte));
    std::memset(packed + firstByte + 1, pattern, std::size_t(lastByte - firstByte - 1));
    paint(lastByte, maskOf(0, lastEnd));
}

} // namespace

PackedRowComposer::PackedRowComposer(const QImage& picture, int bits)
    : m_picture(picture)
    , m_bits(bits)
{
    const int perByte = 8 / bits;
    for (unsigned byte = 0; byte < 256; ++byte)
        for (int pixel = 0; pixel < 8; ++pixel) {
            const unsigned value = (byte >> pixel) & 1u;
            const int shift = 8 - bits * (pixel % perByte + 1);
            m_expanded[byte][std::size_t(pixel / perByte)] |= uchar(value << shift);
        }
}

template <int Bits>
void PackedRowComposer::composeAt(int y, std::span<const PackedPiece> pieces, uchar* packed) const
{
    const int width = m_picture.width();
    const uchar* line = m_picture.constScanLine(y);
    if (m_picture.format() == QImage::Format_Indexed8) {
        packIndices(line, width, Bits, packed);
    } else {
        const int fullBytes = width / 8;
        for (int b = 0; b < fullBytes; ++b)
            std::memcpy(packed + b * Bits, m_expanded[line[b]].data(), Bits);
        if (const int rest = width % 8; rest > 0) {
            // The bits after the last pixel are left out, so that they pack as zeros.
            const unsigned last = line[fullBytes] & ((1u << rest) - 1);
            std::memcpy(packed + fullBytes * Bits, m_expanded[last].data(),
                std::size_t(rest * Bits + 7) / 8);
        }
    }
    for (const PackedPiece& piece : pieces)
        fillPacked<Bits>(packed, piece.begin, piece.end, piece.index);
}

void PackedRowComposer::compose(int y, std::span<const PackedPiece> pieces, uchar* packed) const
{
    switch (m_bits) {
    case 1:
        return composeAt<1>(y, pieces, packed);
    case 2:
        return composeAt<2>(y, pieces, packed);
    case 4:
        return composeAt<4>(y, pieces, packed);
    default:
        return composeAt<8>(y, pieces, packed);
    }
}

} // namespace qel::cli
