#include "imaging/widgets/RegionGeometry.h"
#include "imaging/rendering/DisplayPicture.h"
#include "imaging/rendering/DisplayView.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel {
namespace {

// Four image pixels on ten widget pixels: widget pixel x shows the pixel whose centre is
// nearest to the centre of x, in image coordinates with pixel c centred on c. The centre of
// widget pixel 2 lies at image coordinate 0.5, half-way: it goes to the pixel above, 1.
TEST(FittedAxis, WidgetPixelShowsTheNearestImagePixel)
{
    const FittedAxis axis {4, 0, 10};
    const std::vector<int> expected {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    std::vector<int> shown;
    for (int x = 0; x < 10; ++x)
        shown.push_back(axis.pixelAt(x));
    EXPECT_EQ(shown, expected);
}

TEST(FittedAxis, PointsBesideThePictureAreClampedIntoTheImage)
{
    const FittedAxis axis {4, 3, 10};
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
    for (const FittedAxis axis :
        {FittedAxis {4, 0, 10}, FittedAxis {200, 7, 600}, FittedAxis {3, 1, 1000},
            FittedAxis {1, 0, 480}, FittedAxis {8192, 0, 480}, FittedAxis {480, 0, 481}}) {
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
    ::testing::Values(FitCase {"WiderArea", 200, 100, 700, 300, {200, 50, 600}, {100, 0, 300}},
        FitCase {"TallerArea", 200, 100, 600, 400, {200, 0, 600}, {100, 50, 300}},
        // the fitted side rounds to the nearest pixel (66.7 becomes 67)
        FitCase {"RoundedSide", 3, 2, 100, 100, {3, 0, 100}, {2, 16, 67}},
        FitCase {"OnePixel", 1, 1, 100, 50, {1, 25, 50}, {1, 0, 50}},
        FitCase {"Shrunk", 8192, 8192, 480, 500, {8192, 0, 480}, {8192, 10, 480}},
        // one row stays one widget pixel high rather than vanishing
        FitCase {"ThinStrip", 8192, 1, 100, 100, {8192, 0, 100}, {1, 49, 1}},
        FitCase {"NoArea", 10, 10, 0, 50, {10, 0, 0}, {10, 0, 0}}),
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
    EXPECT_EQ(draggedRect({30, 40, 10, 20}, row.grip, row.dx, row.dy, 50, 60), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Drags, RegionDragging,
    ::testing::Values(DragCase {"Left", RegionGrip::Left, -5, 9, {30, 40, 5, 20}},
        DragCase {"Right", RegionGrip::Right, 5, 9, {35, 40, 10, 20}},
        DragCase {"TopRightClamped", RegionGrip::TopRight, 99, -99, {49, 40, 10, 0}},
        DragCase {"BottomPastTop", RegionGrip::Bottom, 0, -30, {30, 10, 10, 20}},
        DragCase {"MoveClamped", RegionGrip::Inside, -99, 99, {20, 59, 0, 39}},
        DragCase {"Outside", RegionGrip::Outside, -40, 5, {30, 40, 0, 45}}),
    [](const auto& info) { return std::string(info.param.name); });

// The display's renderer draws the picture the editor shows; at each widget pixel it shows the
// image pixel the pointer picks there, so the drawing and the pointer cannot disagree about
// which pixel is where.
TEST(RegionFit, RenderedViewAgreesWithThePointer)
{
    ImageData image(7, 5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.row(y)[x] = std::uint8_t(10 * y + x);
    const QImage picture = pictureOf(image);
    for (const QSize area : {QSize(30, 20), QSize(4, 3), QSize(23, 40)}) {
        const ImageFit fit = ImageFit::of(7, 5, area.width(), area.height());
        const QImage view = renderView(picture, DisplayDrawings(), area, qRgb(1, 2, 3));
        ASSERT_EQ(view.size(), area);
        for (int y = 0; y < fit.y.shownSize; ++y)
            for (int x = 0; x < fit.x.shownSize; ++x) {
                const QPoint at(fit.x.offset + x, fit.y.offset + y);
                ASSERT_EQ(qGray(view.pixel(at)), 10 * fit.y.pixelAt(at.y()) + fit.x.pixelAt(at.x()))
                    << at.x() << ", " << at.y() << " in " << area.width() << " x " << area.height();
            }
        // Beside the picture lies the background: the fit covers exactly the drawn picture.
        if (fit.x.offset > 0) {
            EXPECT_EQ(view.pixel(fit.x.offset - 1, fit.y.offset), qRgb(1, 2, 3));
        }
        if (fit.y.offset > 0) {
            EXPECT_EQ(view.pixel(fit.x.offset, fit.y.offset - 1), qRgb(1, 2, 3));
        }
    }
}

} // namespace
} // namespace qel
