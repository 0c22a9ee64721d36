// The overlay's PNG writer: the fewest bits per pixel for the colour table, the same pixels.
#include "cli/PalettePng.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

struct PaletteCase {
    const char* name;
    int colours;
    int expectedBits;
};

// Width 13 leaves a part byte at the end of each row at 1, 2 and 4 bits.
QImage indexedImage(int colours, int height = 5)
{
    QImage image(13, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int c = 0; c < colours; ++c)
        table.push_back(qRgb(c, 255 - c, (c * 37) % 256));
    image.setColorTable(table);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar((x * 7 + y * 3) % colours);
    return image;
}

// The first pixel whose colour differs, or "none".
std::string firstDifference(const QImage& decoded, const QImage& expected)
{
    if (decoded.size() != expected.size())
        return "size differs";
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (decoded.pixel(x, y) != expected.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "none";
}

// The bit depth and colour type of a PNG's header chunk (after the 8-byte signature, the
// chunk's length and type, width and height).
int bitDepthOf(const std::string& png)
{
    return png.size() > 25 ? png[24] : -1;
}
int colourTypeOf(const std::string& png)
{
    return png.size() > 25 ? png[25] : -1;
}

class PalettePng : public testing::TestWithParam<PaletteCase> { };

TEST_P(PalettePng, WritesTheFewestBitsThatHoldThePaletteAndTheSamePixels)
{
    const QImage image = indexedImage(GetParam().colours);
    const auto png = cli::pngOf(image);
    ASSERT_TRUE(png);
    EXPECT_EQ(bitDepthOf(*png), GetParam().expectedBits);
    EXPECT_EQ(colourTypeOf(*png), 3); // palette
    const QImage decoded
        = QImage::fromData(reinterpret_cast<const uchar*>(png->data()), int(png->size()), "PNG");
    EXPECT_EQ(firstDifference(decoded, image), "none");
}

INSTANTIATE_TEST_SUITE_P(ColourCounts, PalettePng,
    testing::Values(PaletteCase {"TwoColours", 2, 1}, PaletteCase {"ThreeColours", 3, 2},
        PaletteCase {"FourColours", 4, 2}, PaletteCase {"FiveColours", 5, 4},
        PaletteCase {"SixteenColours", 16, 4}, PaletteCase {"SeventeenColours", 17, 8},
        PaletteCase {"FullPalette", 256, 8}),
    [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

// Enough rows for the writer to compress bands of them on several threads and join them into
// one stream: a band's missing flush, a wrong order or a wrong checksum fails the decoding.
TEST(PalettePngOther, WritesATallImageInBandsWithItsPixels)
{
    const QImage image = indexedImage(4, 1500);
    const auto png = cli::pngOf(image);
    ASSERT_TRUE(png);
    const QImage decoded
        = QImage::fromData(reinterpret_cast<const uchar*>(png->data()), int(png->size()), "PNG");
    EXPECT_EQ(firstDifference(decoded, image), "none");
}

TEST(PalettePngOther, WritesAnImageWithoutPaletteWithItsPixels)
{
    QImage image(9, 4, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 50, 7));
    const auto png = cli::pngOf(image);
    ASSERT_TRUE(png);
    const QImage decoded
        = QImage::fromData(reinterpret_cast<const uchar*>(png->data()), int(png->size()), "PNG");
    EXPECT_EQ(firstDifference(decoded, image), "none");
}

TEST(PalettePngOther, GivesNothingForANullImage)
{
    EXPECT_FALSE(cli::pngOf(QImage()));
}

} // namespace
} // namespace qel::test
