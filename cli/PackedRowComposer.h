#pragma once

#include <QImage>

#include <array>
#include <span>

namespace qel::cli {

// A drawing's piece of one row: columns [begin, end) (begin < end, inside the row) in the
// palette colour `index`.
struct PackedPiece {
    int begin;
    int end;
    uchar index;
};

// Composes rows of a picture with a palette (Format_MonoLSB or Format_Indexed8) and the pieces
// drawn on them straight into a PNG's packed rows (as packIndices packs them): the picture's
// indices at `bits` (1, 2, 4 or 8) per pixel, then each piece filled in turn, so that later
// pieces cover earlier ones as the display paints them. The picture must outlive the
// composer, and its indices and the pieces' must be below 2^bits.
class PackedRowComposer {
public:
    PackedRowComposer(const QImage& picture, int bits);

    // Row y with its pieces into `packed`, all (width * bits + 7) / 8 bytes of it. Several
    // threads may compose at once.
    void compose(int y, std::span<const PackedPiece> pieces, uchar* packed) const;

private:
    template <int Bits>
    void composeAt(int y, std::span<const PackedPiece> pieces, uchar* packed) const;

    const QImage& m_picture;
    int m_bits;
    // Each byte of a MonoLSB row (its lowest bit the leftmost pixel) as its eight pixels packed
    // at m_bits: the first m_bits bytes of the entry.
    std::array<std::array<uchar, 8>, 256> m_expanded {};
};

} // namespace qel::cli
