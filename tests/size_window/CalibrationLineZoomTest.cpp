// The calibration line view zooms and pans like the region editor, and a line drawn at any
// magnification measures the same image pixels.
#include "sizewindow/CalibrationLineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace qel::test {
namespace {

// 200 x 60 image pixels in an 800 x 300 view: fitted at 4 view pixels per image pixel, with
// whole-pixel positions, so a line drawn at fit lands exactly on its image points.
const QSize imageSize(200, 60);
// Width allows 800 / 200 = 4 and height 300 / 60 = 5; the smaller factor fits the whole image,
// which then takes 240 of the 300 rows.
const QSize viewSize(800, 300);

// A uniform dark grey, so a bright pixel found later can only come from the drawn line.
QImage darkImage()
{
    QImage image(imageSize, QImage::Format_Grayscale8);
    image.fill(0x40);
    return image;
}

// Qt reports 120 units for one notch of an ordinary wheel; negative notches turn the other way.
// sendEvent delivers at once, so the event may live on the stack.
void turnWheel(CalibrationLineView& view, QPointF at, int notches)
{
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

// The move is made in two parts, so a pan has to add up correctly over several events: from (400,
// 150) to (300, 190) it passes (350, 170).
void dragWith(CalibrationLineView& view, Qt::MouseButton button, QPoint from, QPoint to)
{
    QTest::mousePress(&view, button, {}, from);
    QTest::mouseMove(&view, (from + to) / 2);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, button, {}, to);
}

struct ZoomStep {
    std::string name;
    std::function<void(CalibrationLineView&)> apply;
    QPointF keptAt; // the view position whose image point must not move
};
void PrintTo(const ZoomStep& step, std::ostream* out)
{
    *out << step.name;
}

class CalibrationLineZoom : public ::testing::TestWithParam<ZoomStep> {
protected:
    void SetUp() override
    {
        view.resize(viewSize);
        view.show();
        // The view should be on the screen with its final size before a test reads its zoom.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
    }

    CalibrationLineView view {darkImage()};
};

// The middle of the 800 x 300 view. A key press carries no cursor position, so the key steps are
// expected to hold this point.
const QPointF centre(400, 150);
// Well away from the middle: a wheel zoom that wrongly held the centre would move the image point
// found here.
const QPointF offCentre(230, 85);

TEST_P(CalibrationLineZoom, KeepsTheImagePointUnderTheCursorWhereItIs)
{
    const ZoomStep& step = GetParam();
    const QPointF before = view.imagePointAt(step.keptAt);
    const double scaleBefore = view.zoom().scale;
    step.apply(view);
    EXPECT_NE(view.zoom().scale, scaleBefore); // the view did change
    const QPointF after = view.imagePointAt(step.keptAt);
    // The tolerance covers floating-point rounding only; a shift of even a small part of a pixel
    // fails.
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
}

// The steps begin at the fitted zoom, so zooming out from there must be possible as well, not just
// zooming in.
INSTANTIATE_TEST_SUITE_P(Steps, CalibrationLineZoom,
    ::testing::Values(
        ZoomStep {"WheelInAboutTheCursor", [](auto& v) { turnWheel(v, offCentre, 2); }, offCentre},
        ZoomStep {
            "WheelOutAboutTheCursor", [](auto& v) { turnWheel(v, offCentre, -1); }, offCentre},
        ZoomStep {"PlusKey", [](auto& v) { QTest::keyClick(&v, Qt::Key_Plus); }, centre},
        ZoomStep {"MinusKey", [](auto& v) { QTest::keyClick(&v, Qt::Key_Minus); }, centre},
        ZoomStep {
            "OneImagePixelPerViewPixel", [](auto& v) { QTest::keyClick(&v, Qt::Key_1); }, centre}),
    [](const auto& info) { return info.param.name; });

// A line from (80, 20) to (120, 40) in image pixels, drawn with the left button at the view
// positions the current zoom shows those points at.
const QPointF lineStart(80, 20);
// The line is 40 across and 20 down, about 44.7 image pixels long.
const QPointF lineEnd(120, 40);

// A way to bring the view into some zoom and position before the line is drawn; the expected
// result is the same for each.
struct DrawnView {
    std::string name;
    std::function<void(CalibrationLineView&)> prepare;
};
void PrintTo(const DrawnView& view, std::ostream* out)
{
    *out << view.name;
}

class CalibrationLineOnAZoomedView : public ::testing::TestWithParam<DrawnView> {
protected:
    void SetUp() override
    {
        view.resize(viewSize);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
    }

    CalibrationLineView view {darkImage()};
};

TEST_P(CalibrationLineOnAZoomedView, MeasuresTheSameImagePixelsAsAtFit)
{
    GetParam().prepare(view);
    const ViewZoom zoom = view.zoom();
    // Mouse positions are whole view pixels, so the computed ones are rounded, and the tolerance
    // below has to allow for that.
    const QPoint from = zoom.viewPositionOf(lineStart).toPoint();
    const QPoint to = zoom.viewPositionOf(lineEnd).toPoint();
    // A preparation that moved an end of the line out of the view would make the drawing
    // meaningless, so the test stops here.
    ASSERT_TRUE(view.rect().contains(from) && view.rect().contains(to));
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);

    ASSERT_TRUE(view.line());
    // Half a view pixel expressed in image pixels: 0.125 at scale 4, but 0.5 at scale 1.
    const double tolerance = 0.5 / zoom.scale; // the rounding to a whole view pixel
    EXPECT_NEAR(view.line()->p1().x(), lineStart.x(), tolerance);
    EXPECT_NEAR(view.line()->p1().y(), lineStart.y(), tolerance);
    EXPECT_NEAR(view.line()->p2().x(), lineEnd.x(), tolerance);
    EXPECT_NEAR(view.line()->p2().y(), lineEnd.y(), tolerance);
    // Both ends contribute their rounding to the length, hence twice the tolerance, 0.25 at fit.
    EXPECT_NEAR(*view.lengthInPixels(), QLineF(lineStart, lineEnd).length(), 2 * tolerance);

    // The line is drawn where it was drawn with the mouse.
    const QPointF middle = (zoom.viewPositionOf(lineStart) + zoom.viewPositionOf(lineEnd)) / 2;
    const QColor probe = view.grab().toImage().pixelColor(
        int(std::floor(middle.x())), int(std::floor(middle.y())));
    // The image's grey is 0x40, far below this limit, so passing means that the line itself was
    // hit.
    EXPECT_GT(probe.red(), 0xa0) << probe.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Views, CalibrationLineOnAZoomedView,
    ::testing::Values(DrawnView {"Fitted", [](auto&) {}},
        DrawnView {"WheelIn", [](auto& v) { turnWheel(v, QPointF(300, 100), 2); }},
        DrawnView {"OneImagePixelPerViewPixel", [](auto& v) { QTest::keyClick(&v, Qt::Key_1); }},
        DrawnView {"ZoomedAndPannedWithTheMiddleButton",
            [](auto& v) {
                // The zoom comes first, so the pan is tried at a scale other than the fitted one.
                QTest::keyClick(&v, Qt::Key_Plus);
                dragWith(v, Qt::MiddleButton, QPoint(400, 150), QPoint(300, 190));
            }},
        DrawnView {"ZoomedAndPannedWithSpaceAndTheLeftButton",
            [](auto& v) {
                QTest::keyClick(&v, Qt::Key_Plus);
                // Space must stay down for the whole drag to make the left button pan, and be
                // released afterwards so that the test's own left drag draws a line.
                QTest::keyPress(&v, Qt::Key_Space);
                dragWith(v, Qt::LeftButton, QPoint(400, 150), QPoint(300, 190));
                QTest::keyRelease(&v, Qt::Key_Space);
                ASSERT_FALSE(v.line()); // the drag panned, it drew nothing
            }},
        DrawnView {"ZoomedThenFittedAgain",
            [](auto& v) {
                turnWheel(v, QPointF(300, 100), 3);
                QTest::keyClick(&v, Qt::Key_0);
                // Back at the fitted scale of 4 after three notches in.
                ASSERT_EQ(v.zoom().scale, 4);
            }}),
    [](const auto& info) { return info.param.name; });

TEST(CalibrationLinePan, MovesTheImageByTheDrag)
{
    // This view is resized but never shown; panning does not depend on its being on the screen.
    CalibrationLineView view(darkImage());
    view.resize(viewSize);
    const QPointF before = view.zoom().origin;
    dragWith(view, Qt::MiddleButton, QPoint(400, 150), QPoint(300, 190));
    // The origin moves by exactly the drag, 300 - 400 and 190 - 150, even though the fitted image
    // already lies wholly inside the view.
    EXPECT_EQ(view.zoom().origin - before, QPointF(-100, 40));
    EXPECT_FALSE(view.line());
}

} // namespace
} // namespace qel::test
