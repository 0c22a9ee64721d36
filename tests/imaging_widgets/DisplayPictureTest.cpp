// Each pixel format the image buffer holds, as the display shows it.
#include "DisplayTestSupport.h"

#include "imaging/core/image/MemoryImage.h"
#include "imaging/widgets/DisplayWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qel {
namespace {

using test::PrintTo;

// The picture is built when the test runs, and the expected colour is computed from the
// coordinates alone, without reading the picture under test.
struct FormatCase {
    std::string name;
    std::function<ImageData()> make;
    std::function<QRgb(int x, int y)> expected;
};

// QImage::pixel returns the alpha byte too, so the expected values must carry 0xff there.
constexpr QRgb black = 0xff000000u;
constexpr QRgb white = 0xffffffffu;

ImageData twoLevel()
{
    // 70 columns: a row spans two 64-bit words, and bits sit at byte and word edges.
    ImageData image(70, 2, 1, 0);
    // Columns 0 and 7 end the first byte, 8 starts the second, 63 and 64 lie on either side of the
    // word edge, and 69 is the last column.
    for (int x : {0, 7, 8, 63, 64, 69})
        image.setBit(x, 0, true);
    for (int x = 0; x < 70; ++x)
        image.setBit(x, 1, x % 3 == 0);
    return image;
}

// Repeats the rule of twoLevel by position instead of reading the bits back, so a wrong bit order
// cannot cancel itself out. Both must change together.
bool twoLevelWhite(int x, int y)
{
    if (y == 0)
        return x == 0 || x == 7 || x == 8 || x == 63 || x == 64 || x == 69;
    return x % 3 == 0;
}

ImageData paletteImage()
{
    ImageData image(5, 1, 8, 2);
    image.palette() = {{10, 20, 30}, {255, 0, 0}, {0, 0, 255}};
    // The palette has three entries: index 3 is the first one past its end and 255 the largest a
    // byte can hold.
    const std::uint8_t indices[] = {0, 1, 2, 3, 255};
    std::copy(std::begin(indices), std::end(indices), image.row(0));
    return image;
}

ImageData colourImage(int bitsPerPixel)
{
    ImageData image(3, 2, bitsPerPixel, 1);
    // Three or four bytes per pixel; the colour bytes sit at the same offsets in both formats.
    const int step = bitsPerPixel / 8;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The three channels take values from separate ranges, 1 to 21, 100 to 101 and 200 to
            // 202, so swapped channels cannot pass.
            std::uint8_t* pixel = image.row(y) + step * x;
            pixel[0] = std::uint8_t(10 * x + 1);
            pixel[1] = std::uint8_t(100 + y);
            pixel[2] = std::uint8_t(200 + x);
            if (step == 4)
                pixel[3] = 0x5a; // unused byte: must not show
        }
    return image;
}

QRgb colourAt(int x, int y)
{
    return qRgb(10 * x + 1, 100 + y, 200 + x);
}

class DisplayFormatTest : public ::testing::TestWithParam<FormatCase> { };

TEST_P(DisplayFormatTest, ShowsEveryPixelInItsColour)
{
    const FormatCase& c = GetParam();
    const MemoryImage image(c.make());
    DisplayWidget display;
    display.Initialize();
    display.SetImage(image);

    const QImage composed = display.composedImage();
    // The loops below read by the image's size, so a composed picture of another size has to stop
    // the test first.
    ASSERT_EQ(composed.size(), QSize(image.Width(), image.Height()));
    // At the image's own size the screen shows the same pixels.
    display.resize(image.Width(), image.Height());
    // One screen pixel per image pixel means no scaling, and the same expected colour serves both
    // pictures.
    const QImage screen = test::rendered(display);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            ASSERT_EQ(composed.pixel(x, y), c.expected(x, y)) << x << "," << y;
            ASSERT_EQ(screen.pixel(x, y), c.expected(x, y)) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayFormatTest,
    ::testing::Values(FormatCase {"Grey8", [] { return test::greyPattern(9, 4); },
                          [](int x, int y) { return test::greyAt(test::greyPattern(9, 4), x, y); }},
        FormatCase {"Grey8ExtremeLevels",
            [] {
                // The lowest and highest level must come out as full black and full white, which
                // shows that levels are not stretched or shifted.
                ImageData image(2, 1, 8, 0);
                image.row(0)[0] = 0;
                image.row(0)[1] = 255;
                return image;
            },
            [](int x, int) { return x == 0 ? black : white; }},
        FormatCase {"EightBitColorType1AsGrey",
            [] {
                // The bytes are those of the plain grey pattern; only the colour type differs, and
                // it must not change what is shown.
                ImageData image = test::greyPattern(4, 3);
                image.setColorType(1);
                return image;
            },
            [](int x, int y) { return test::greyAt(test::greyPattern(4, 3), x, y); }},
        FormatCase {"TwoLevelBitPackedLsbFirst", twoLevel,
            [](int x, int y) { return twoLevelWhite(x, y) ? white : black; }},
        FormatCase {"PaletteIndicesBeyondPaletteBlack", paletteImage,
            [](int x, int) {
                // The row stores its indices in column order, so the column selects the expected
                // colour directly.
                const QRgb colours[]
                    = {qRgb(10, 20, 30), qRgb(255, 0, 0), qRgb(0, 0, 255), black, black};
                return colours[x];
            }},
        FormatCase {"Rgb24", [] { return colourImage(24); }, colourAt},
        FormatCase {"Rgb32UnusedByteIgnored", [] { return colourImage(32); }, colourAt}),
    [](const auto& info) { return info.param.name; });

// An image of 0 x 0 composes to a null picture, and every one of the 200 screen pixels must be
// background.
TEST(DisplayFormat, EmptyImageShowsOnlyBackground)
{
    DisplayWidget display;
    display.Initialize();
    display.SetImage(MemoryImage(ImageData(0, 0, 8, 0)));
    EXPECT_TRUE(display.composedImage().isNull());
    display.resize(20, 10);
    const QImage screen = test::rendered(display);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(screen.pixel(x, y), DisplayWidget::backgroundColour);
}

} // namespace
} // namespace qel
