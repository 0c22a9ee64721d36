// The display's drawings, checked on the real pixels at image resolution and on the screen.
#include "DisplayTestSupport.h"

#include "imaging/core/image/MemoryImage.h"
#include "imaging/widgets/DisplayWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace qel {
namespace {

using test::PrintTo;

using test::rectOf;
using test::resultsOf;

// DrawColor takes red in the lowest byte, while QRgb keeps blue there. So 255 is red and 16711680,
// which is 0xff0000, is blue.
constexpr std::int32_t red = 255;
constexpr std::int32_t blue = 16711680;
constexpr QRgb redPixel = 0xffff0000u;
constexpr QRgb bluePixel = 0xff0000ffu;

// Builds the expected picture straight from the grey levels, so comparisons do not rest on the
// display's own conversion.
QImage greyPicture(const ImageData& image)
{
    QImage picture(image.width(), image.height(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            picture.setPixel(x, y, test::greyAt(image, x, y));
    return picture;
}

// Right and bottom belong to the window: {5, 4, 30, 20} spans 26 columns and 17 rows. A window one
// or two pixels thick has no interior and is painted in full. Nothing is clipped here, so the
// window must lie inside the picture.
void paintOutline(QImage& picture, const PixelWindow& w, QRgb colour)
{
    for (int y = w.top; y <= w.bottom; ++y)
        for (int x = w.left; x <= w.right; ++x)
            if (x == w.left || x == w.right || y == w.top || y == w.bottom)
                picture.setPixel(x, y, colour);
}

// A failed ASSERT leaves only this function, not the calling test. A caller that must not continue
// after a mismatch wraps the call in ASSERT_NO_FATAL_FAILURE.
void expectSameImage(const QImage& actual, const QImage& expected)
{
    // Checked first because the loops index both pictures by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << "," << y;
}

// The measurement's drawings: a red process area, then blue particles, one of them lying on
// the area's top edge (drawn later, it covers the red there).
struct Scene {
    static constexpr int width = 40;
    static constexpr int height = 30;
    ImageData image = test::greyPattern(width, height);
    QelRect area = rectOf(5, 4, 30, 20);
    // Each run is row, first column, last column, both ends included. The first particle lies
    // inside the area, the second is a single pixel outside it, and the third starts on row 4, the
    // area's top edge.
    std::vector<std::vector<BlobRun>> particles = {
        {{10, 10, 12}, {11, 9, 13}, {12, 10, 12}},
        {{25, 35, 35}},
        {{4, 20, 22}, {5, 21, 21}},
    };

    void drawOn(DisplayWidget& display) const
    {
        // A colour applies to the objects drawn after it, so each DrawColor must come before its
        // DrawObject. Blue remains the current colour afterwards, and several tests count on that.
        display.DrawColor(red);
        display.DrawObject(0, area);
        display.DrawColor(blue);
        // The collection is a temporary that ends with this statement, while the pixels are
        // compared later.
        display.DrawObject(0, *resultsOf(particles));
    }

    // Written out pixel by pixel, apart from the display's code.
    QImage expected(const ImageData& under) const
    {
        // Follows the drawing order of drawOn, since the particles must overwrite the red edge.
        // Runs are clipped to the picture but the outline is not, so the picture has to reach
        // column 30 and row 20.
        QImage picture = greyPicture(under);
        paintOutline(picture, {5, 4, 30, 20}, redPixel);
        for (const auto& runs : particles)
            for (const BlobRun& run : runs)
                for (int x = run.first; x <= run.last; ++x)
                    if (x < picture.width() && run.y < picture.height())
                        picture.setPixel(x, run.y, bluePixel);
        return picture;
    }
    QImage expected() const { return expected(image); }
};

// Each test gets its own fixture, so no drawing or colour carries over from one test to another.
class DisplayDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display.Initialize();
        display.SetImage(MemoryImage(scene.image));
    }
    Scene scene;
    DisplayWidget display;
};

TEST_F(DisplayDrawingTest, DrawsAreaOutlineInRedAndParticlePixelsInBlue)
{
    scene.drawOn(display);
    expectSameImage(display.composedImage(), scene.expected());
}

TEST_F(DisplayDrawingTest, ClearDrawingsLeavesTheImage)
{
    scene.drawOn(display);
    display.ClearDrawings();
    expectSameImage(display.composedImage(), greyPicture(scene.image));
    // At exactly twice the size every image pixel becomes a block of 2 x 2, which QImage::scaled
    // reproduces with its default fast mode. This checks that the drawings are gone from the
    // screen too.
    display.resize(2 * Scene::width, 2 * Scene::height);
    expectSameImage(test::rendered(display),
        greyPicture(scene.image).scaled(2 * Scene::width, 2 * Scene::height));
}

TEST_F(DisplayDrawingTest, DrawingsAfterClearingUseTheCurrentColour)
{
    scene.drawOn(display);
    display.ClearDrawings();
    // No colour is set here: the blue left by drawOn must survive ClearDrawings.
    display.DrawObject(0, scene.area);
    QImage expected = greyPicture(scene.image);
    paintOutline(expected, {5, 4, 30, 20}, bluePixel);
    expectSameImage(display.composedImage(), expected);
}

// The drawings belong to the image they were made on: a new image, of any size, is shown
// without them, on the screen as well as at image resolution.
struct NewImageCase {
    std::string name;
    ImageData image;
};

class DisplaySetImageTest : public DisplayDrawingTest,
                            public ::testing::WithParamInterface<NewImageCase> { };

TEST_P(DisplaySetImageTest, DropsTheDrawings)
{
    // Rendering before the new image arrives makes the display build a screen with drawings, so a
    // stale one would be noticed below.
    display.resize(Scene::width, Scene::height);
    scene.drawOn(display);
    ASSERT_NO_FATAL_FAILURE(expectSameImage(test::rendered(display), scene.expected()));

    const ImageData& next = GetParam().image;
    display.SetImage(MemoryImage(next));
    expectSameImage(display.composedImage(), greyPicture(next));
    // Matching the new image's size keeps one screen pixel per image pixel, so no scaling enters
    // the comparison.
    display.resize(next.width(), next.height());
    expectSameImage(test::rendered(display), greyPicture(next));

    // Later drawings are made on the new image alone.
    display.DrawObject(0, rectOf(0, 0, 1, 1));
    // The colour also survives SetImage, so the outline is blue. A window of 2 x 2 consists of
    // edge pixels only, so all four are painted.
    QImage expected = greyPicture(next);
    paintOutline(expected, {0, 0, 1, 1}, bluePixel);
    expectSameImage(display.composedImage(), expected);
}

// Works on its own copy, as the image is passed by value. Because 255 is odd, no level equals its
// inverse and every pixel changes.
ImageData inverted(ImageData image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.row(y)[x] = std::uint8_t(255 - image.row(y)[x]);
    return image;
}

// The first row sets an image with identical content, which must drop the drawings as well. The 12
// x 8 image ends before the right and bottom edges of the old area, and the larger one adds pixels
// that the old image never had.
INSTANTIATE_TEST_SUITE_P(Display, DisplaySetImageTest,
    ::testing::Values(
        NewImageCase {"SameImageAgain", test::greyPattern(Scene::width, Scene::height)},
        NewImageCase {"OtherContent", inverted(test::greyPattern(Scene::width, Scene::height))},
        NewImageCase {"Smaller", test::greyPattern(12, 8)},
        NewImageCase {"Larger", test::greyPattern(2 * Scene::width, Scene::height + 5)}),
    [](const auto& info) { return info.param.name; });

TEST_F(DisplayDrawingTest, ShowsItsOwnCopyUntilTheNextSetImage)
{
    MemoryImage image(scene.image);
    display.SetImage(image);
    display.resize(Scene::width, Scene::height);
    const QImage before = test::rendered(display);
    // The pattern's level at (3, 3) is 40 + (21 + 39) % 150 = 100, so writing 0 would be visible
    // if the display shared these pixels.
    image.data().row(3)[3] = 0;
    image.Width(10);

    expectSameImage(display.composedImage(), greyPicture(scene.image));
    // Asks for a repaint, which must still show the picture taken at SetImage.
    display.update();
    expectSameImage(test::rendered(display), before);

    // Only this second call brings in the changed image, recognised by its new width of 10.
    display.SetImage(image);
    EXPECT_EQ(display.composedImage().size(), QSize(10, Scene::height));
}

TEST_F(DisplayDrawingTest, EmptyCollectionsAddNothing)
{
    // Three kinds of empty: a collection that was never assigned a store, a store without results,
    // and a result without runs.
    QelBlobResults neverFilled;
    display.DrawObject(0, neverFilled);
    display.DrawObject(0, *resultsOf({}));
    display.DrawObject(0, *resultsOf({{}})); // a result without runs
    expectSameImage(display.composedImage(), greyPicture(scene.image));
}

// A collection whose reads fail part-way: the display passes the failure on and draws none
// of the collection, so a guarded caller sees a display that is as it was.
class FailingResults : public QelBlobResults {
public:
    // Assigns two intact results, so the collection itself is well formed and only reading the
    // second one fails.
    FailingResults() { assign(resultsOfStore()); }
    const BlobResult& Item(std::int32_t index) const override
    {
        // Item 0 can still be read, so the failure comes after a first particle has been
        // delivered.
        if (index == 1)
            throw std::runtime_error("read failed");
        return QelBlobResults::Item(index);
    }

private:
    static std::shared_ptr<const BlobResultStore> resultsOfStore()
    {
        auto store = std::make_shared<BlobResultStore>();
        store->runs = {{2, 2, 4}, {6, 6, 8}};
        // firstRun is an index into the shared run list: the first result owns run 0, the second
        // run 1.
        store->results = {
            BlobResult {.firstRun = 0, .runCount = 1}, BlobResult {.firstRun = 1, .runCount = 1}};
        return store;
    }
};

TEST_F(DisplayDrawingTest, FailingCollectionAddsNothing)
{
    display.DrawColor(blue);
    // The exception must reach the caller with its type unchanged, and the picture must hold no
    // pixel of the first particle, columns 2 to 4 of row 2.
    EXPECT_THROW(display.DrawObject(0, FailingResults()), std::runtime_error);
    expectSameImage(display.composedImage(), greyPicture(scene.image));
    // Nothing of the failed collection turns up with a later drawing either.
    display.DrawObject(0, rectOf(0, 0, 0, 0));
    // The rectangle from (0, 0) to (0, 0) covers one pixel, so any other changed pixel would be a
    // leftover of the failed collection.
    QImage expected = greyPicture(scene.image);
    expected.setPixel(0, 0, bluePixel);
    expectSameImage(display.composedImage(), expected);
}

TEST_F(DisplayDrawingTest, InitializeShowsNoImageAndResetsTheColour)
{
    scene.drawOn(display);
    // At this point the display has an image, drawings and blue as its colour; all three must be
    // reset.
    display.Initialize();
    EXPECT_TRUE(display.composedImage().isNull());
    display.resize(8, 6);
    const QImage screen = test::rendered(display);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(screen.pixel(x, y), DisplayWidget::backgroundColour);

    display.SetImage(MemoryImage(scene.image));
    // Drawn without setting a colour: red shows that Initialize replaced the blue left by drawOn.
    display.DrawObject(0, scene.area);
    QImage expected = greyPicture(scene.image);
    paintOutline(expected, {5, 4, 30, 20}, redPixel);
    expectSameImage(display.composedImage(), expected);
}

struct RectCase {
    std::string name;
    QelRect rect;
    std::optional<PixelWindow> outline; // none: nothing is drawn
};

class DisplayRectTest : public ::testing::TestWithParam<RectCase> { };

TEST_P(DisplayRectTest, DrawsTheOutlineOfTheCoveredPixels)
{
    const RectCase& c = GetParam();
    const ImageData image = test::greyPattern(40, 30);
    DisplayWidget display;
    display.Initialize();
    display.SetImage(MemoryImage(image));
    display.DrawColor(red);
    display.DrawObject(0, c.rect);
    // The expected picture starts without drawings and stays that way when the case has no
    // outline.
    QImage expected = greyPicture(image);
    if (c.outline)
        paintOutline(expected, *c.outline, redPixel);
    expectSameImage(display.composedImage(), expected);
}

// A pixel is covered when its whole-number coordinate lies within the corners: 4.5 to 30.9 gives
// columns 5 to 30, and 5.2 to 5.8 contains none, so nothing is drawn. Four times -1 selects the
// whole image. A clipped rectangle gets its outline along the image border, and reversed corners
// are put in order. Three rows is the smallest height with an unpainted interior.
INSTANTIATE_TEST_SUITE_P(Display, DisplayRectTest,
    ::testing::Values(RectCase {"Ordered", rectOf(5, 4, 30, 20), PixelWindow {5, 4, 30, 20}},
        RectCase {"CornersReversed", rectOf(30, 20, 5, 4), PixelWindow {5, 4, 30, 20}},
        RectCase {"FractionalCornersCoverCentresInside", rectOf(4.5, 3.2, 30.9, 20.5),
            PixelWindow {5, 4, 30, 20}},
        RectCase {"ClippedToImage", rectOf(-10, -10, 10, 10), PixelWindow {0, 0, 10, 10}},
        RectCase {"WholeImageBorder", rectOf(-1, -1, -1, -1), PixelWindow {0, 0, 39, 29}},
        RectCase {"SingleRow", rectOf(5, 7, 30, 7), PixelWindow {5, 7, 30, 7}},
        RectCase {"TwoRows", rectOf(5, 7, 30, 8), PixelWindow {5, 7, 30, 8}},
        RectCase {"ThreeRows", rectOf(5, 7, 30, 9), PixelWindow {5, 7, 30, 9}},
        RectCase {"TwoColumns", rectOf(5, 7, 6, 20), PixelWindow {5, 7, 6, 20}},
        RectCase {"SingleColumn", rectOf(6, 2, 6, 25), PixelWindow {6, 2, 6, 25}},
        RectCase {"SinglePixel", rectOf(3, 3, 3, 3), PixelWindow {3, 3, 3, 3}},
        RectCase {"OutsideImage", rectOf(100, 100, 200, 200), std::nullopt},
        RectCase {"BetweenPixelCentres", rectOf(5.2, 4, 5.8, 20), std::nullopt},
        RectCase {"NotANumber", rectOf(std::nan(""), 0, 10, 10), std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct ColourCase {
    std::string name;
    std::int32_t color;
    QRgb shown;
};

class DisplayColourTest : public ::testing::TestWithParam<ColourCase> { };

TEST_P(DisplayColourTest, DrawColorIsRedPlus256GreenPlus65536Blue)
{
    const ColourCase& c = GetParam();
    const ImageData image = test::greyPattern(6, 5);
    DisplayWidget display;
    display.Initialize();
    display.SetImage(MemoryImage(image));
    display.DrawColor(c.color);
    // A rectangle of one pixel leaves the rest of the picture untouched, so the comparison also
    // catches colour landing elsewhere.
    display.DrawObject(0, rectOf(3, 2, 3, 2));
    QImage expected = greyPicture(image);
    expected.setPixel(3, 2, c.shown);
    expectSameImage(display.composedImage(), expected);
}

// 0x123456 splits into red 0x56, green 0x34 and blue 0x12. The top byte has no effect, so
// 0x7f000080 is red 0x80 alone, and -1, with all bits set, gives 255 in each channel.
INSTANTIATE_TEST_SUITE_P(Display, DisplayColourTest,
    ::testing::Values(ColourCase {"Red", 255, qRgb(255, 0, 0)},
        ColourCase {"Green", 65280, qRgb(0, 255, 0)},
        ColourCase {"Blue", 16711680, qRgb(0, 0, 255)},
        ColourCase {"Mixed", 0x123456, qRgb(0x56, 0x34, 0x12)},
        ColourCase {"Black", 0, qRgb(0, 0, 0)},
        ColourCase {"HighestByteIgnored", 0x7f000080, qRgb(0x80, 0, 0)},
        ColourCase {"MinusOneIsWhite", -1, qRgb(255, 255, 255)}),
    [](const auto& info) { return info.param.name; });

struct ViewCase {
    std::string name;
    QSize widget;
    QRect imageArea;
};

class DisplayViewTest : public ::testing::TestWithParam<ViewCase> { };

// Every screen pixel: inside the fitted area the image pixel that holds its centre
// (nearest neighbour), drawings included; outside it the background.
TEST_P(DisplayViewTest, ShowsTheFittedImageWithItsDrawings)
{
    const ViewCase& c = GetParam();
    const Scene scene;
    DisplayWidget display;
    display.Initialize();
    display.SetImage(MemoryImage(scene.image));
    scene.drawOn(display);
    display.resize(c.widget);
    // The loop below relies on this rectangle, so a wrong placement stops the test before any
    // pixel is compared.
    ASSERT_EQ(display.imageArea(), c.imageArea);

    const QImage expected = scene.expected();
    const QImage screen = test::rendered(display);
    ASSERT_EQ(screen.size(), c.widget);
    const QRect& area = c.imageArea;
    for (int y = 0; y < c.widget.height(); ++y)
        for (int x = 0; x < c.widget.width(); ++x) {
            QRgb want = DisplayWidget::backgroundColour;
            if (area.contains(x, y)) {
                // Subtracting the area's corner turns screen into view coordinates. With 30 rows
                // shown in 53 from row 18, screen row 44 gives 26.5 * 30 / 53 = 15, so image row
                // 15.
                const int sx = int(std::floor((x - area.x() + 0.5) * Scene::width / area.width()));
                const int sy
                    = int(std::floor((y - area.y() + 0.5) * Scene::height / area.height()));
                want = expected.pixel(sx, sy);
            }
            ASSERT_EQ(screen.pixel(x, y), want) << "screen pixel " << x << "," << y;
        }
}

// In 100 x 60 the height sets a scale of 2, leaving (100 - 80) / 2 = 10 on the left. In 70 x 90
// the width sets the scale: the height 52.5 rounds to 53, and the margin of 37 halves down to 18.
INSTANTIATE_TEST_SUITE_P(Display, DisplayViewTest,
    ::testing::Values(ViewCase {"ImageResolution", {40, 30}, {0, 0, 40, 30}},
        ViewCase {"DoubledWithSideMargins", {100, 60}, {10, 0, 80, 60}},
        ViewCase {"EnlargedByNonIntegerWithMarginsAboveAndBelow", {70, 90}, {0, 18, 70, 53}}),
    [](const auto& info) { return info.param.name; });

// The screen is built once per change and size; every change must reach it.
TEST(DisplayView, ScreenFollowsEveryChangeAtTheSameSize)
{
    const Scene scene;
    DisplayWidget display;
    display.Initialize();
    display.SetImage(MemoryImage(scene.image));
    // The size stays fixed from here on, so no resize can hide a change that fails to refresh the
    // screen.
    display.resize(Scene::width, Scene::height);
    expectSameImage(test::rendered(display), greyPicture(scene.image));
    scene.drawOn(display);
    expectSameImage(test::rendered(display), scene.expected());
    display.ClearDrawings();
    expectSameImage(test::rendered(display), greyPicture(scene.image));
    // With width and height swapped the fitted width is 30 * 30 / 40 = 22.5, rounded to 23, and
    // the margin (40 - 23) / 2 comes to 8.
    const ImageData other = test::greyPattern(Scene::height, Scene::width);
    display.SetImage(MemoryImage(other));
    EXPECT_EQ(display.imageArea(), QRect(8, 0, 23, 30)) << "30 x 40 fitted into 40 x 30";
    display.Initialize();
    // This pixel lay inside the image area just before, so background here means the image has
    // left the screen.
    EXPECT_EQ(test::rendered(display).pixel(20, 15), DisplayWidget::backgroundColour);
}

TEST(DisplayView, ResizeShowsTheImageAtTheNewSize)
{
    const Scene scene;
    DisplayWidget display;
    display.Initialize();
    display.SetImage(MemoryImage(scene.image));
    display.resize(40, 30);
    test::rendered(display); // builds the view at the first size
    // Only the size changes between the two renderings, so a view kept from 40 x 30 would fail the
    // comparison.
    display.resize(80, 60);
    expectSameImage(test::rendered(display), greyPicture(scene.image).scaled(80, 60));
}

// In a view smaller than the image, nearest-neighbour sampling would skip most image rows
// and columns; the drawings must still show, each where its image pixels lie.
TEST(DisplayView, ReducedViewKeepsOutlineAndSmallParticleVisible)
{
    DisplayWidget display;
    display.Initialize();
    // Greys have three equal channels, so no image pixel can be mistaken for the red or blue
    // drawing.
    display.SetImage(MemoryImage(test::greyPattern(400, 400)));
    display.DrawColor(red);
    display.DrawObject(0, rectOf(-1, -1, -1, -1));
    display.DrawColor(blue);
    // At a quarter of the size, screen pixel 50 samples image pixel 202 and misses 201. The
    // particle's centre, 201.5 / 4 = 50.4, still puts it on screen pixel 50. The border needs the
    // same treatment, as screen pixel 0 samples image pixel 2.
    display.DrawObject(0, *resultsOf({{{201, 201, 201}}}));
    display.resize(100, 100);
    const QImage screen = test::rendered(display);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool border = x == 0 || y == 0 || x == 99 || y == 99;
            const QRgb pixel = screen.pixel(x, y);
            if (border)
                ASSERT_EQ(pixel, redPixel) << x << "," << y;
            else if (x == 50 && y == 50)
                ASSERT_EQ(pixel, bluePixel);
            else
                ASSERT_TRUE(pixel != redPixel && pixel != bluePixel) << x << "," << y;
        }
}

TEST(DisplayView, LargestWorkstationImageIsShown)
{
    ImageData image(8192, 8192, 8, 0);
    // The image pixel that screen pixel (150, 100) samples: floor(100.5 * 8192 / 200).
    image.row(4116)[4116] = 200;
    DisplayWidget display;
    display.Initialize();
    // The image is moved from here and must not be read again, which is why the checks below use
    // literal colours.
    display.SetImage(MemoryImage(std::move(image)));
    display.DrawColor(red);
    display.DrawObject(0, rectOf(-1, -1, -1, -1));
    display.resize(300, 200);
    // The height limits a square image to 200 x 200, so it covers columns 50 to 249 with 50
    // columns of background on either side.
    ASSERT_EQ(display.imageArea(), QRect(50, 0, 200, 200));
    const QImage screen = test::rendered(display);
    EXPECT_EQ(screen.pixel(50, 0), redPixel);
    EXPECT_EQ(screen.pixel(249, 199), redPixel);
    EXPECT_EQ(screen.pixel(150, 100), qRgb(200, 200, 200));
    // The neighbouring column samples floor(101.5 * 8192 / 200) = 4157, not the bright pixel at
    // 4116, so a view shifted by one column fails.
    EXPECT_EQ(screen.pixel(151, 100), qRgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(10, 10), DisplayWidget::backgroundColour);
}

} // namespace
} // namespace qel
