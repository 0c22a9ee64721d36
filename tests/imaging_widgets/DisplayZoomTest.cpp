// The operator's zoom, pan, status line and overlays on the display, through the real widget
// and the events a mouse and keyboard send.
#include "DisplayTestSupport.h"

#include "imaging/core/image/MemoryImage.h"
#include "imaging/rendering/ScaleBarPainter.h"
#include "imaging/widgets/DisplayWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace qel {
namespace {

using test::PrintTo;

// 40 x 30 has the same 4:3 shape as the 200 x 150 view, so the fitted picture fills it without
// margins and view point (vx, vy) lies over image point (vx / 5, vy / 5). The literal pointer
// positions in the tests rely on this.
constexpr int imageWidth = 40;
constexpr int imageHeight = 30;

// A shown display of 200 x 150 over a 40 x 30 grey pattern: fitted at 5 view pixels per pixel.
struct ShownDisplay {
    ImageData image = test::greyPattern(imageWidth, imageHeight);
    DisplayWidget display;

    // The size is set before the image, and the tests' numbers assume the fit for 200 x 150. The
    // member `image` stays at hand as the reference that rendered screens are compared with.
    ShownDisplay()
    {
        display.Initialize();
        display.resize(200, 150);
        display.SetImage(MemoryImage(image));
    }

    // `angle` is in Qt's wheel unit, an eighth of a degree, where 120 is one notch; positive turns
    // zoom in. sendEvent delivers the event before it returns, so a test can check the zoom on its
    // next line.
    void wheel(QPointF at, int angle)
    {
        QWheelEvent event(at, display.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&display, &event);
    }
    // `button` is the one that caused the event and `held` the buttons down after it. A press
    // therefore names its button in both, a move has NoButton as its cause, and a release no
    // longer lists the button as held.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, display.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&display, &event);
    }
    // Press, one move and release, with the release at the same point as the move, so a pan should
    // shift the image by exactly `to - from`.
    void drag(Qt::MouseButton button, QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, button, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
        // The pointer leaves, so that no status line covers the screen the tests compare.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&display, &leave);
    }
    void key(QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(&display, &event);
    }
};

// Every screen pixel shows the image pixel under its centre, or the background.
void expectScreenFollowsTheZoom(DisplayWidget& display, const ImageData& image)
{
    // The screen is rendered first and then compared with the widget's own zoom, so this catches
    // painting that disagrees with zoom(). It can't tell whether the zoom itself is right; the
    // callers check that separately.
    const QImage screen = test::rendered(display);
    const ViewZoom zoom = display.zoom();
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            // The half pixel takes the centre of the screen pixel. At the fitted scale of 5,
            // screen column 7 gives 7.5 / 5 = 1.5, which is image column 1.
            const QPointF point = zoom.imagePointAt(QPointF(x + 0.5, y + 0.5));
            // floor and not a plain cast: int(-0.4) is 0, which would count a background pixel
            // just left of the image as its column 0.
            const int sx = int(std::floor(point.x()));
            const int sy = int(std::floor(point.y()));
            const bool inside = sx >= 0 && sy >= 0 && sx < image.width() && sy < image.height();
            const QRgb want
                = inside ? test::greyAt(image, sx, sy) : DisplayWidget::backgroundColour;
            // ASSERT leaves this helper at the first mismatch, so a wrong zoom reports one pixel
            // and not up to 200 x 150 = 30000 of them. The calling test still goes on.
            ASSERT_EQ(screen.pixel(x, y), want) << "screen pixel " << x << "," << y;
        }
}

TEST(DisplayZoom, WheelZoomKeepsTheImagePointUnderThePointer)
{
    ShownDisplay shown;
    const QPointF pointer(37, 81);
    // The dereference needs a pointer that lies over the image. (37, 81) does, at image point
    // (7.4, 16.2), well away from the centre, so a zoom about the middle of the view would fail
    // the checks below.
    const QPointF before = *shown.display.imagePointAt(pointer);
    const double fittedScale = shown.display.zoom().scale;

    shown.wheel(pointer, 240); // two notches in
    ASSERT_FALSE(shown.display.isFitted());
    // Two notches multiply the scale by 1.25 twice: 5 x 1.5625 = 7.8125. To hold image point (7.4,
    // 16.2) in place, the image's origin has to move to 37 - 7.4 x 7.8125 = -20.8125 across.
    EXPECT_NEAR(shown.display.zoom().scale, fittedScale * 1.25 * 1.25, 1e-9);
    const QPointF after = *shown.display.imagePointAt(pointer);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
    expectScreenFollowsTheZoom(shown.display, shown.image);

    // At 1.25 a notch this ends at scale 4, below the fitted 5. The picture is then smaller than
    // the view, so the screen check also covers background, and the point under the pointer must
    // hold there too.
    shown.wheel(pointer, -360); // three notches out
    const QPointF out = *shown.display.imagePointAt(pointer);
    EXPECT_NEAR(out.x(), before.x(), 1e-9);
    EXPECT_NEAR(out.y(), before.y(), 1e-9);
    expectScreenFollowsTheZoom(shown.display, shown.image);
}

struct KeyCase {
    std::string name;
    int key;
    // A key starts from 6.25 and not from 5, because the test turns the wheel one notch before
    // pressing it.
    double scale; // view pixels per image pixel after the key, from the fitted 5
    bool fitted;
};

class DisplayZoomKeyTest : public ::testing::TestWithParam<KeyCase> { };

// Each key, pressed over a view zoomed in beforehand, about the view's centre.
TEST_P(DisplayZoomKeyTest, KeyZoomsAboutTheCentre)
{
    const KeyCase& c = GetParam();
    ShownDisplay shown;
    // Zooming about (20, 20) keeps image point (4, 4) there, so the view's centre shows (16.8,
    // 12.8) and not the image's middle (20, 15). A key that zoomed about the image's middle would
    // be noticed.
    shown.wheel(QPointF(20, 20), 120); // 6.25, off centre
    const QPointF centre(100, 75);
    const QPointF before = *shown.display.imagePointAt(centre);
    shown.key(QEvent::KeyPress, c.key);
    EXPECT_EQ(shown.display.isFitted(), c.fitted);
    EXPECT_NEAR(shown.display.zoom().scale, c.scale, 1e-9);
    // Fitting centres the image again, which moves the point under the view's centre, so the fixed
    // point is checked just for the keys that zoom.
    if (!c.fitted) {
        const QPointF after = *shown.display.imagePointAt(centre);
        EXPECT_NEAR(after.x(), before.x(), 1e-9);
        EXPECT_NEAR(after.y(), before.y(), 1e-9);
    }
    expectScreenFollowsTheZoom(shown.display, shown.image);
}

// Plus and Equal expect the same step, as the two signs share a key on common layouts. Expected
// scales are 9.375 after a step in and about 4.17 after a step out, while 0 and 1 give 5 and 1
// whatever the zoom was before. The names become test names, so they must be unique and hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(Display, DisplayZoomKeyTest,
    ::testing::Values(KeyCase {"Plus", Qt::Key_Plus, 6.25 * 1.5, false},
        KeyCase {"Equal", Qt::Key_Equal, 6.25 * 1.5, false},
        KeyCase {"Minus", Qt::Key_Minus, 6.25 / 1.5, false},
        KeyCase {"ZeroFits", Qt::Key_0, 5, true},
        KeyCase {"OneIsActualPixels", Qt::Key_1, 1, false}),
    [](const auto& info) { return info.param.name; });

// The menu's zoom entries do what their keys do.
TEST(DisplayZoom, MenuEntriesZoom)
{
    ShownDisplay shown;
    // Finds an entry by the start of its text, so whatever follows in the text doesn't matter. The
    // cast on the last return is needed because the lambda's return type is deduced, and both
    // returns must give QAction*.
    const auto entry = [&](const char* start) {
        for (QAction* action : shown.display.contextMenu()->actions())
            if (action->text().startsWith(QString::fromUtf8(start)))
                return action;
        ADD_FAILURE() << "no menu entry " << start;
        return static_cast<QAction*>(nullptr);
    };
    // The steps build on each other, so their order matters: 5 x 1.5 = 7.5, then 1 regardless of
    // the zoom before, then 1 / 1.5, which also shows that zooming out may go below actual pixels.
    entry("Zoom in")->trigger();
    EXPECT_NEAR(shown.display.zoom().scale, 7.5, 1e-9);
    entry("Actual pixels")->trigger();
    EXPECT_NEAR(shown.display.zoom().scale, 1, 1e-9);
    entry("Zoom out")->trigger();
    EXPECT_NEAR(shown.display.zoom().scale, 1 / 1.5, 1e-9);
    entry("Fit to window")->trigger();
    EXPECT_TRUE(shown.display.isFitted());
}

struct PanCase {
    std::string name;
    Qt::MouseButton button;
    // Whether the space bar is held down for the whole drag.
    bool space;
    bool pans;
};

class DisplayPanTest : public ::testing::TestWithParam<PanCase> { };

TEST_P(DisplayPanTest, DragMovesTheImageWithThePointer)
{
    const PanCase& c = GetParam();
    ShownDisplay shown;
    // One notch in about the centre gives 6.25, a picture of 250 x 187.5 with its origin at (-25,
    // -18.75). The drag then takes the origin to (5, -28.75), so the pan must also work where it
    // uncovers background at the left.
    shown.wheel(QPointF(100, 75), 120);
    const ViewZoom before = shown.display.zoom();
    if (c.space)
        shown.key(QEvent::KeyPress, Qt::Key_Space);
    shown.drag(c.button, QPointF(100, 100), QPointF(130, 90));
    if (c.space)
        shown.key(QEvent::KeyRelease, Qt::Key_Space);
    // The origin is where the image's top left corner lies in view pixels, so its change is the
    // shift of the picture. It must have the pointer's own signs: 30 to the right and 10 up.
    const QPointF moved = shown.display.zoom().origin - before.origin;
    EXPECT_NEAR(moved.x(), c.pans ? 30 : 0, 1e-9);
    EXPECT_NEAR(moved.y(), c.pans ? -10 : 0, 1e-9);
    EXPECT_NEAR(shown.display.zoom().scale, before.scale, 1e-9);
    expectScreenFollowsTheZoom(shown.display, shown.image);
}

// The last case sends the same drag with the left button and no space bar and expects a shift of
// zero.
INSTANTIATE_TEST_SUITE_P(Display, DisplayPanTest,
    ::testing::Values(PanCase {"MiddleButton", Qt::MiddleButton, false, true},
        PanCase {"SpaceAndLeftButton", Qt::LeftButton, true, true},
        PanCase {"LeftButtonAloneDoesNotPan", Qt::LeftButton, false, false}),
    [](const auto& info) { return info.param.name; });

// Every new image, and Initialize, show the fitted view again.
TEST(DisplayZoom, EveryNewImageIsFitted)
{
    // Each change runs on a display of its own, created inside the loop, so the first can't
    // prepare the view for the second.
    const std::vector<std::pair<std::string, std::function<void(ShownDisplay&)>>> changes {
        {"SetImage", [](ShownDisplay& s) { s.display.SetImage(MemoryImage(s.image)); }},
        {"Initialize",
            [](ShownDisplay& s) {
                // The image is set again after Initialize so that the screen check below has a
                // picture to compare with.
                s.display.Initialize();
                s.display.SetImage(MemoryImage(s.image));
            }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ShownDisplay shown;
        shown.wheel(QPointF(10, 10), 480);
        shown.drag(Qt::MiddleButton, QPointF(50, 50), QPointF(20, 70));
        // Without this check the test would prove nothing if the wheel and the drag had left the
        // view fitted.
        ASSERT_FALSE(shown.display.isFitted());
        change(shown);
        EXPECT_TRUE(shown.display.isFitted());
        EXPECT_EQ(shown.display.imageArea(), QRect(0, 0, 200, 150));
        expectScreenFollowsTheZoom(shown.display, shown.image);
    }
}

// A zoomed view of an image larger than the view shows exactly the sampled pixels, with the
// drawings where their image pixels are.
TEST(DisplayZoom, ZoomedViewShowsItsDrawings)
{
    ShownDisplay shown;
    // 16711680 is 0xFF0000, and the particle's pixels are expected as 0xff0000ff, opaque blue in
    // QRgb. DrawColor thus takes blue in the highest of its three bytes, the reverse of Qt's
    // order.
    shown.display.DrawColor(16711680);
    // A run is row, first column, last column, both columns included: row 12 from 20 to 22 and row
    // 13 at 21 alone. The condition `particle` below spells out the same pixels.
    shown.display.DrawObject(0, *test::resultsOf({{{12, 20, 22}, {13, 21, 21}}}));
    // 5 x 3.3 = 16.5 view pixels per image pixel about image point (21, 13), so the particle is in
    // view. The half makes some image pixel borders fall in the middle of a view pixel, where a
    // drawing and a picture that round differently would part.
    shown.display.zoomBy(3.3, QPointF(105, 65));
    const QImage screen = test::rendered(shown.display);
    const ViewZoom zoom = shown.display.zoom();
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QPointF point = zoom.imagePointAt(QPointF(x + 0.5, y + 0.5));
            const int sx = int(std::floor(point.x()));
            const int sy = int(std::floor(point.y()));
            const bool particle = (sy == 12 && sx >= 20 && sx <= 22) || (sy == 13 && sx == 21);
            if (particle) {
                ASSERT_EQ(screen.pixel(x, y), 0xff0000ffu) << x << "," << y;
            } else if (sx >= 0 && sy >= 0 && sx < imageWidth && sy < imageHeight) {
                ASSERT_EQ(screen.pixel(x, y), test::greyAt(shown.image, sx, sy)) << x << "," << y;
            }
        }
}

struct StatusCase {
    std::string name;
    QPointF pointer;
    // The whole text as shown, compared exactly, including the double spaces between its parts.
    std::string status;
};

class DisplayStatusTest : public ::testing::TestWithParam<StatusCase> { };

// The status under the pointer, over a binary image shown after its grey image with a
// particle drawn: the grey level is the original's.
TEST_P(DisplayStatusTest, ShowsPixelGreyLevelAndParticle)
{
    const StatusCase& c = GetParam();
    ShownDisplay shown;
    // It has the size of the grey pattern, so a pointer position names the same pixel in both
    // images.
    ImageData binary(imageWidth, imageHeight, 1, 0);
    shown.display.SetImage(MemoryImage(std::move(binary)));
    shown.display.DrawObject(0, *test::resultsOf({{{2, 2, 3}}, {{12, 20, 22}, {13, 21, 21}}}));
    shown.mouse(QEvent::MouseMove, c.pointer, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(shown.display.statusText().toStdString(), c.status);
}

// Takes the expected level from a freshly made pattern, not from the display. `particle` is
// appended as it is and so brings its own leading spaces; the default adds nothing.
std::string greyStatus(int x, int y, const char* particle = "")
{
    const ImageData image = test::greyPattern(imageWidth, imageHeight);
    return "x " + std::to_string(x) + "  y " + std::to_string(y) + "  grey "
        + std::to_string(image.row(y)[x]) + particle;
}

// Pointers are centres of image pixels at scale 5: 107.5 / 5 = 21.5 and 67.5 / 5 = 13.5 name pixel
// (21, 13), in the second particle. The numbers shown count from 1. Pixel (19, 13) is beside that
// particle and must give no number.
INSTANTIATE_TEST_SUITE_P(Display, DisplayStatusTest,
    ::testing::Values(
        StatusCase {"OnTheSecondParticle", {107.5, 67.5}, greyStatus(21, 13, "  particle 2")},
        StatusCase {"OnTheFirstParticle", {17.5, 12.5}, greyStatus(3, 2, "  particle 1")},
        StatusCase {"BesideAParticle", {97.5, 67.5}, greyStatus(19, 13)},
        StatusCase {"Origin", {0.5, 0.5}, greyStatus(0, 0)}),
    [](const auto& info) { return info.param.name; });

TEST(DisplayStatus, OutsideTheImageIsEmpty)
{
    ShownDisplay shown;
    // The height still limits the fit to 5, so the picture stays 200 wide with 50 pixels of margin
    // on either side. View x 10 is in the margin, while x 60 is image column (60 - 50) / 5 = 2.
    shown.display.resize(300, 150); // margins left and right
    shown.mouse(QEvent::MouseMove, QPointF(10, 70), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(shown.display.statusText(), QString());
    shown.mouse(QEvent::MouseMove, QPointF(60, 70), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(shown.display.statusText().toStdString(), greyStatus(2, 14));
}

struct ScaleBarCase {
    std::string name;
    // Without a value the bar is measured in image pixels and labelled px.
    std::optional<double> micrometresPerPixel;
    // Applied on top of the fitted scale of 5, so 0.25 means 1.25 view pixels per image pixel.
    double zoomFactor;
    std::string text;
    double length; // device pixels
};

class DisplayScaleBarTest : public ::testing::TestWithParam<ScaleBarCase> { };

// 200 view pixels wide: the bar is the longest round length up to 40 view pixels.
TEST_P(DisplayScaleBarTest, RoundLengthAtTheViewScale)
{
    const ScaleBarCase& c = GetParam();
    ShownDisplay shown;
    EXPECT_EQ(shown.display.scaleBarText(), QString()); // off by default
    shown.display.setMicrometresPerPixel(c.micrometresPerPixel);
    shown.display.setScaleBarShown(true);
    shown.display.zoomBy(c.zoomFactor);
    EXPECT_EQ(shown.display.scaleBarText().toStdString(), c.text);
    EXPECT_NEAR(shown.display.scaleBarLength(), c.length, 1e-9);

    // The bar is painted: a run of its colour of that length in the lower right corner.
    const QImage screen = test::rendered(shown.display);
    // The longest unbroken run in a row of the lower right quarter. Any other colour sets the
    // count back to zero, and so does a new row, so pieces apart from each other don't add up.
    int longestRun = 0;
    for (int y = screen.height() / 2; y < screen.height(); ++y) {
        int run = 0;
        for (int x = screen.width() / 2; x < screen.width(); ++x) {
            run = screen.pixel(x, y) == scaleBarColour ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    // One pixel of slack, as an end of the bar may fall between two screen pixels.
    EXPECT_NEAR(longestRun, c.length, 1.0);
}

// Fitted, 40 view pixels hold 8 image pixels, and the round length below is 5, drawn 25 long. At a
// quarter of that zoom they hold 32, which gives 20 and again 25. With 2.5 micrometres per pixel
// the fitted view has 2 view pixels per micrometre, so 20 fills exactly 40; zoomed in by 4 it has
// 8, so 5 does.
INSTANTIATE_TEST_SUITE_P(Display, DisplayScaleBarTest,
    ::testing::Values(ScaleBarCase {"PixelsFitted", std::nullopt, 1, "5 px", 25},
        ScaleBarCase {"PixelsZoomedOut", std::nullopt, 0.25, "20 px", 25},
        ScaleBarCase {"Micrometres", 2.5, 1, "20 \u00b5m", 40},
        ScaleBarCase {"MicrometresZoomedIn", 2.5, 4, "5 \u00b5m", 40}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qel

namespace qel {
namespace {

// Off by default; on, each drawn particle's number is written beside its upper right corner,
// and nowhere else.
TEST(DisplayParticleNumbers, BesideEachParticleFromTheMenu)
{
    ShownDisplay shown;
    shown.display.DrawObject(0, *test::resultsOf({{{2, 2, 3}}, {{12, 20, 22}, {13, 21, 21}}}));
    EXPECT_FALSE(shown.display.particleNumbersShown());
    // Taken with the particles already drawn, so the numbers are the one thing that should differ
    // between the two screens.
    const QImage without = test::rendered(shown.display);
    for (QAction* action : shown.display.contextMenu()->actions())
        if (action->text() == QStringLiteral("Particle numbers"))
            action->trigger();
    ASSERT_TRUE(shown.display.particleNumbersShown());
    const QImage with = test::rendered(shown.display);

    // The corners: image (4, 2) and (23, 12), five view pixels per image pixel.
    const std::vector<QPoint> corners {{20, 10}, {115, 60}};
    std::vector<QRect> changed(corners.size());
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            bool beside = false;
            // A changed pixel must lie in a box of 30 x 25 view pixels to the right of and below
            // one of the corners. The two boxes don't overlap, so a change counts for one
            // particle.
            for (std::size_t i = 0; i < corners.size(); ++i)
                if (x >= corners[i].x() && y >= corners[i].y() && x < corners[i].x() + 30
                    && y < corners[i].y() + 25) {
                    changed[i] |= QRect(x, y, 1, 1);
                    beside = true;
                }
            ASSERT_TRUE(beside) << "changed at " << x << "," << y;
        }
    // The loop above would also pass if nothing had changed at all; this requires a number at both
    // corners.
    for (std::size_t i = 0; i < corners.size(); ++i)
        EXPECT_FALSE(changed[i].isEmpty()) << "no number beside particle " << i + 1;
}

} // namespace
} // namespace qel
