#include "imaging/widgets/RegionGeometry.h"
#include "imaging/widgets/RegionPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel {
namespace {

// Four image pixels on ten widget pixels: widget pixel x shows the pixel whose centre is
// nearest to the centre of x, in image coordinates with pixel c centred on c. The centre of
// widget pixel 2 lies at image coordinate 0.5, half-way: it goes to the pixel above, 1.
TEST(FittedAxis, WidgetPixelShowsTheNearestImagePixel)
{
    const FittedAxis axis { 4, 0, 10 };
    const std::vector<int> expected { 0, 0, 1, 1, 1, 2, 2, 3, 3, 3 };
    std::vector<int> shown;
    for (int x = 0; x < 10; ++x)
        shown.push_back(axis.pixelAt(x));
    EXPECT_EQ(shown, expected);
}

TEST(FittedAxis, PointsBesideThePictureAreClampedIntoTheImage)
{
    const FittedAxis axis { 4, 3, 10 };
    EXPECT_EQ(axis.pixelAt(-100), 0);
    EXPECT_EQ(axis.pixelAt(2), 0);
    EXPECT_EQ(axis.pixelAt(3), 0);
    EXPECT_EQ(axis.pixelAt(12), 3);
    EXPECT_EQ(axis.pixelAt(13), 3);
    EXPECT_EQ(axis.pixelAt(1 << 30), 3);
}

// firstWidgetPixelOf is the inverse the outline and the tests rely on: the first widget pixel
// of each image pixel shows that pixel (when shown enlarged), and the one before it does not.
TEST(FittedAxis, FirstWidgetPixelOfEachPixelShowsIt)
{
    for (const FittedAxis axis : { FittedAxis { 4, 0, 10 }, FittedAxis { 200, 7, 600 },
             FittedAxis { 3, 1, 1000 }, FittedAxis { 1, 0, 480 }, FittedAxis { 8192, 0, 480 },
             FittedAxis { 480, 0, 481 } }) {
        for (int c = 0; c < axis.imageSize; ++c) {
            const int first = axis.firstWidgetPixelOf(c);
            EXPECT_GE(axis.pixelAt(first), c) << axis.imageSize << " on " << axis.shownSize;
            if (axis.shownSize >= axis.imageSize) {
                EXPECT_EQ(axis.pixelAt(first), c) << axis.imageSize << " on " << axis.shownSize;
            }
            if (first > axis.offset) {
                EXPECT_LT(axis.pixelAt(first - 1), c);
            }
        }
        EXPECT_EQ(axis.firstWidgetPixelOf(axis.imageSize), axis.offset + axis.shownSize);
    }
}

struct FitCase {
    const char* name;
    int imageWidth, imageHeight, areaWidth, areaHeight;
    FittedAxis x, y;
};

class ImageFitting : public ::testing::TestWithParam<FitCase> { };

TEST_P(ImageFitting, KeepsTheAspectRatioAndCentres)
{
    const FitCase& row = GetParam();
    const ImageFit fit
        = ImageFit::of(row.imageWidth, row.imageHeight, row.areaWidth, row.areaHeight);
    EXPECT_EQ(fit.x.offset, row.x.offset);
    EXPECT_EQ(fit.x.shownSize, row.x.shownSize);
    EXPECT_EQ(fit.y.offset, row.y.offset);
    EXPECT_EQ(fit.y.shownSize, row.y.shownSize);
}

INSTANTIATE_TEST_SUITE_P(Fits, ImageFitting,
    ::testing::Values(
        FitCase { "WiderArea", 200, 100, 700, 300, { 200, 50, 600 }, { 100, 0, 300 } },
        FitCase { "TallerArea", 200, 100, 600, 400, { 200, 0, 600 }, { 100, 50, 300 } },
        FitCase { "OnePixel", 1, 1, 100, 50, { 1, 25, 50 }, { 1, 0, 50 } },
        FitCase { "Shrunk", 8192, 8192, 480, 500, { 8192, 0, 480 }, { 8192, 10, 480 } },
        // one row stays one widget pixel high rather than vanishing
        FitCase { "ThinStrip", 8192, 1, 100, 100, { 8192, 0, 100 }, { 1, 49, 1 } },
        FitCase { "NoArea", 10, 10, 0, 50, { 10, 0, 0 }, { 10, 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
    const char* name;
    RegionGrip grip;
    int dx, dy;
    PixelRect expected; // from 10, 20, 30, 40 drawn up-left (30, 40, 10, 20) in a 50 x 60 image
};

class RegionDragging : public ::testing::TestWithParam<DragCase> { };

// Dragging a side moves the coordinate that lies on that side, whichever corner it belongs to.
TEST_P(RegionDragging, MovesTheCoordinateOnTheGrippedSide)
{
    const DragCase& row = GetParam();
    EXPECT_EQ(draggedRect({ 30, 40, 10, 20 }, row.grip, row.dx, row.dy, 50, 60), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Drags, RegionDragging,
    ::testing::Values(DragCase { "Left", RegionGrip::Left, -5, 9, { 30, 40, 5, 20 } },
        DragCase { "Right", RegionGrip::Right, 5, 9, { 35, 40, 10, 20 } },
        DragCase { "TopRightClamped", RegionGrip::TopRight, 99, -99, { 49, 40, 10, 0 } },
        DragCase { "BottomPastTop", RegionGrip::Bottom, 0, -30, { 30, 10, 10, 20 } },
        DragCase { "MoveClamped", RegionGrip::Inside, -99, 99, { 20, 59, 0, 39 } },
        DragCase { "Outside", RegionGrip::Outside, -40, 5, { 30, 40, 0, 45 } }),
    [](const auto& info) { return std::string(info.param.name); });

// The picture the editor draws shows, at each widget pixel, the image pixel the pointer picks
// there: the drawing and the pointer cannot disagree about which pixel is where.
TEST(RegionPicture, ShownPictureAgreesWithThePointer)
{
    ImageData image(7, 5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.row(y)[x] = std::uint8_t(10 * y + x);
    const QImage picture = regionPictureOf(image);
    for (const ImageFit fit : { ImageFit::of(7, 5, 30, 20), ImageFit::of(7, 5, 4, 3) }) {
        const QImage shown = shownRegionPicture(picture, fit);
        ASSERT_EQ(shown.size(), QSize(fit.x.shownSize, fit.y.shownSize));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int column = fit.x.pixelAt(fit.x.offset + x);
                const int row = fit.y.pixelAt(fit.y.offset + y);
                ASSERT_EQ(qGray(shown.pixel(x, y)), 10 * row + column) << x << ", " << y;
            }
    }
}

struct FormatCase {
    const char* name;
    int bitsPerPixel;
    int colorType;
};

class RegionPictureFormats : public ::testing::TestWithParam<FormatCase> { };

// Each layout of the image buffer shows its own colours: pixel (x, y) of a 70 x 3 image is
// written in the layout and read back from the picture and from the shown picture.
TEST_P(RegionPictureFormats, ShowsEveryLayoutInItsOwnColours)
{
    const FormatCase& row = GetParam();
    constexpr int width = 70; // more than one 64-bit word of a two-level row
    ImageData image(width, 3, row.bitsPerPixel, row.colorType);
    if (row.colorType == 2)
        image.palette() = { { 0, 0, 0 }, { 200, 10, 20 }, { 5, 250, 6 } };
    auto expected = [&](int x, int y) -> QRgb {
        switch (row.bitsPerPixel) {
        case 1:
            return (x + y) % 3 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        case 8:
            if (row.colorType == 2) {
                const int index = (x + y) % 4; // index 3 lies beyond the palette: black
                return index == 1 ? qRgb(200, 10, 20)
                    : index == 2  ? qRgb(5, 250, 6)
                                  : qRgb(0, 0, 0);
            }
            return qRgb(x + y, x + y, x + y);
        default:
            return qRgb(x, y * 50, 255 - x);
        }
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.row(y);
            switch (row.bitsPerPixel) {
            case 1:
                image.setBit(x, y, (x + y) % 3 == 0);
                break;
            case 8:
                pixel[x] = std::uint8_t(row.colorType == 2 ? (x + y) % 4 : x + y);
                break;
            default: {
                std::uint8_t* at = pixel + x * (row.bitsPerPixel / 8);
                at[0] = std::uint8_t(x);
                at[1] = std::uint8_t(y * 50);
                at[2] = std::uint8_t(255 - x);
                if (row.bitsPerPixel == 32)
                    at[3] = 0x5a; // unused
            }
            }
        }
    const QImage picture = regionPictureOf(image);
    const QImage shown = shownRegionPicture(picture, ImageFit::of(width, 3, 2 * width, 6));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(picture.pixel(x, y), expected(x, y)) << x << ", " << y;
            ASSERT_EQ(shown.pixel(2 * x + 1, 2 * y + 1), expected(x, y)) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RegionPictureFormats,
    ::testing::Values(FormatCase { "Grey", 8, 0 }, FormatCase { "TwoLevel", 1, 0 },
        FormatCase { "Palette", 8, 2 }, FormatCase { "Rgb24", 24, 1 },
        FormatCase { "Rgb32", 32, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegionPicture, EmptyImageGivesNoPicture)
{
    EXPECT_TRUE(regionPictureOf(ImageData(0, 5, 8)).isNull());
    EXPECT_TRUE(shownRegionPicture(QImage(), ImageFit::of(0, 5, 100, 100)).isNull());
}

} // namespace
} // namespace qel
