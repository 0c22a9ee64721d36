// The overlay's rows composed straight into the PNG's packing: the same bytes as painting the
// 8-bit indices piece by piece and packing them afterwards.
#include "cli/PackedRowComposer.h"
#include "cli/PalettePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qel::test {
namespace {

struct ComposerCase {
    const char* name;
    QImage::Format format;
    int bits;
    int width;
};

// A picture of seeded pixels whose indices fit `bits`, rows padded as Qt pads them (a MonoLSB
// row's bits after the width are set, so that a composer reading them would show).
QImage seededPicture(const ComposerCase& c, int height, std::mt19937& random)
{
    QImage picture(c.width, height, c.format);
    const int colours = c.format == QImage::Format_MonoLSB ? 2 : (1 << c.bits);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.push_back(qRgb(i, i, i));
    picture.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        uchar* line = picture.scanLine(y);
        if (c.format == QImage::Format_MonoLSB) {
            std::fill(line, line + picture.bytesPerLine(), uchar(0xff));
            for (int x = 0; x < c.width; ++x)
                picture.setPixel(x, y, random() % 2);
        } else {
            for (int x = 0; x < c.width; ++x)
                line[x] = uchar(random() % unsigned(colours));
        }
    }
    return picture;
}

class PackedRowComposerCases : public testing::TestWithParam<ComposerCase> { };

// Every piece boundary at every offset within a byte (short pieces, one-pixel pieces, pieces
// over whole bytes, overlapping pieces), later pieces over earlier ones.
TEST_P(PackedRowComposerCases, PacksThePictureAndItsPiecesAsPackingThePaintedIndices)
{
    const ComposerCase& c = GetParam();
    std::mt19937 random(12345);
    constexpr int height = 40;
    const QImage picture = seededPicture(c, height, random);
    const cli::PackedRowComposer composer(picture, c.bits);
    const std::size_t packedBytes = (std::size_t(c.width) * std::size_t(c.bits) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::vector<cli::PackedPiece> pieces;
        const int count = y % 5;
        for (int p = 0; p < count; ++p) {
            const int begin = int(random() % unsigned(c.width));
            const int length = 1 + int(random() % unsigned(y % 2 ? 3 : c.width));
            pieces.push_back(
                {begin, std::min(c.width, begin + length), uchar(random() % (1u << c.bits))});
        }
        std::vector<uchar> indices(std::size_t(c.width));
        for (int x = 0; x < c.width; ++x)
            indices[std::size_t(x)] = uchar(picture.pixelIndex(x, y));
        for (const cli::PackedPiece& piece : pieces)
            std::fill(indices.begin() + piece.begin, indices.begin() + piece.end, piece.index);
        std::vector<uchar> expected(packedBytes, 0xa5);
        cli::packIndices(indices.data(), c.width, c.bits, expected.data());

        std::vector<uchar> composed(packedBytes, 0x5a); // stale bytes must not show through
        composer.compose(y, pieces, composed.data());
        ASSERT_EQ(composed, expected) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(PicturesAndDepths, PackedRowComposerCases,
    testing::Values(ComposerCase {"TwoLevelOneBitWidth13", QImage::Format_MonoLSB, 1, 13},
        ComposerCase {"TwoLevelTwoBitsWidth70", QImage::Format_MonoLSB, 2, 70},
        ComposerCase {"TwoLevelTwoBitsWidth8", QImage::Format_MonoLSB, 2, 8},
        ComposerCase {"TwoLevelTwoBitsWidth3", QImage::Format_MonoLSB, 2, 3},
        ComposerCase {"TwoLevelFourBitsWidth29", QImage::Format_MonoLSB, 4, 29},
        ComposerCase {"TwoLevelEightBitsWidth21", QImage::Format_MonoLSB, 8, 21},
        ComposerCase {"IndexedTwoBitsWidth37", QImage::Format_Indexed8, 2, 37},
        ComposerCase {"IndexedEightBitsWidth19", QImage::Format_Indexed8, 8, 19}),
    [](const testing::TestParamInfo<ComposerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
