/*
 * Runs the region editor's modal window with mouse and key events and checks which rectangle the
 * editor holds afterwards. A test stores a rectangle with SetRect and calls the fixture's edit(),
 * which opens the window and hands the dialog to the test's actions. These work on the canvas and
 * end by closing the window, as Edit is modal. Accepting gives result 1 and writes the choice
 * back; cancelling gives 0 and leaves the held rectangle. GetRect and RegionState then show what
 * is stored. Rectangles are in image pixels, include both corners and keep the order in which they
 * were drawn.
 */
#include "imaging/widgets/RegionEditor.h"

#include "imaging/core/image/MemoryImage.h"
#include "tests/imaging_widgets/DisplayTestSupport.h"
#include "tests/imaging_widgets/RegionDialogInput.h"
#include "tests/support/ModalWindowDriver.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

using test::clickButton;
using test::dragPixels;
using test::dragWidgetPoints;
using test::hover;
using test::rectOf;

// Reads the stored rectangle as whole pixels. Fractions are cut off, so it suits tests that store
// whole numbers, and the corners come back in their stored order, not sorted.
PixelRect heldBy(const RegionEditor& editor)
{
    QelRect rect;
    editor.GetRect(rect);
    return {int(rect.X1()), int(rect.Y1()), int(rect.X2()), int(rect.Y2())};
}

// Closes the window, so anything to be read from the dialog must be read before this.
void pressOk(RegionDialog& dialog)
{
    clickButton(dialog, QDialogButtonBox::Ok);
}

// What the window's readout shows, as the operator reads it.
std::string readoutOf(const RegionDialog& dialog)
{
    // The label is found by its object name. A hidden or absent label reads as an empty string, so
    // a text the operator can't see never passes for a shown one.
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("readout"));
    return label && label->isVisible() ? label->text().toStdString() : std::string();
}

// Expected both when nothing was stored before and after the operator has chosen the whole image.
const std::string wholeImageReadout = "Whole image: drag on the image to draw a rectangle";

// A 200 x 100 grey image: small enough to be shown enlarged, so every pixel has widget pixels
// of its own and a drag can name any pixel.
class RegionEditorTest : public ::testing::Test {
protected:
    // The last pixel is (199, 99), the limit at which drags and keys must stop.
    MemoryImage image {ImageData(200, 100, 8)};
    // GoogleTest builds a new fixture for every test, so a rectangle held in one test doesn't
    // reach the next.
    RegionEditor editor;

    // Runs one Edit with the operator's actions; gives Edit's result.
    std::int32_t edit(std::function<void(RegionDialog&)> actions)
    {
        // Neither 0 nor 1, the two results the tests expect, so an Edit that never set its result
        // would be noticed.
        std::int32_t result = -7;
        test::driveModalWindow<RegionDialog>(
            [&] { editor.Edit(image, result); }, std::move(actions));
        return result;
    }
};

struct DragCase {
    const char* name;
    QPoint from;
    QPoint to;
    // The press point comes first, whichever way the drag goes.
    PixelRect expected;
};

class RegionEditorDrawing : public RegionEditorTest,
                            public ::testing::WithParamInterface<DragCase> { };

TEST_P(RegionEditorDrawing, DragOutsideDrawsFromThePressPointAsDrawn)
{
    // Four times -1 means no rectangle, so the press can't land on an existing edge and resize it.
    editor.SetRect(rectOf(-1, -1, -1, -1));
    const DragCase& row = GetParam();
    std::string readout;
    const auto result = edit([&](RegionDialog& dialog) {
        dragPixels(*dialog.canvas(), row.from, row.to);
        // Read while the window is still open: the readout counts as shown just as long as its
        // label is visible.
        readout = readoutOf(dialog);
        pressOk(dialog);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(heldBy(editor), row.expected);
    // Sizes count both end pixels and don't depend on the direction: from 10 to 110 is 101 pixels,
    // and so is from 110 to 10.
    const PixelRect& r = row.expected;
    EXPECT_EQ(readout,
        "X1 = " + std::to_string(r.x1) + ", Y1 = " + std::to_string(r.y1)
            + ", X2 = " + std::to_string(r.x2) + ", Y2 = " + std::to_string(r.y2) + ", "
            + std::to_string(r.width()) + " x " + std::to_string(r.height()) + " pixels");
}

// Dragging up and to the left must give {110, 70, 10, 20}, with the press as the first corner.
// ImageCorners checks that the outermost pixels can be reached exactly.
INSTANTIATE_TEST_SUITE_P(Drags, RegionEditorDrawing,
    ::testing::Values(DragCase {"DownRight", {10, 20}, {110, 70}, {10, 20, 110, 70}},
        DragCase {"UpLeft", {110, 70}, {10, 20}, {110, 70, 10, 20}},
        DragCase {"UpRight", {10, 70}, {110, 20}, {10, 70, 110, 20}},
        DragCase {"ImageCorners", {0, 0}, {199, 99}, {0, 0, 199, 99}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEditorTest, DragPastTheImageStopsAtItsBorder)
{
    editor.SetRect(rectOf(-1, -1, -1, -1));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        // The drag ends 40 widget pixels beyond the widget's lower right corner. The rectangle
        // must stop at the last pixel (199, 99) and keep the press point as its first corner.
        dragWidgetPoints(
            canvas, canvas.pointOf(150, 50), QPoint(canvas.width() + 40, canvas.height() + 40));
        pressOk(dialog);
    });
    EXPECT_EQ(heldBy(editor), (PixelRect {150, 50, 199, 99}));
}

// On a high-density screen the pointer's position has a fraction; it still names the widget
// pixel it lies in. Here that is the last widget pixel of image pixel (10, 20).
TEST_F(RegionEditorTest, FractionalPointerPositionBelongsToThePixelItLiesIn)
{
    editor.SetRect(rectOf(-1, -1, -1, -1));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        // 0.4 before the first widget pixel of (11, 21) still lies in the widget pixel before it.
        // Rounding to the nearest whole position, as QPointF::toPoint does, would go forward and
        // start the rectangle at (11, 21).
        const QPointF at = QPointF(canvas.pointOf(11, 21)) - QPointF(0.4, 0.4);
        const QPointF end = canvas.pointOf(30, 40);
        test::sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        pressOk(dialog);
    });
    EXPECT_EQ(heldBy(editor), (PixelRect {10, 20, 30, 40}));
}

// A drag that comes back to where it began, once it has gone the drag distance, draws the one
// pixel under it.
TEST_F(RegionEditorTest, DragOutAndBackDrawsOnePixel)
{
    editor.SetRect(rectOf(-1, -1, -1, -1));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        const QPoint at = canvas.pointOf(5, 5);
        test::sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // This move passes the drag distance and so turns the press into a drag. Without it, press
        // and release at one point would be a stray click and draw nothing.
        test::sendMouse(
            canvas, QEvent::MouseMove, canvas.pointOf(60, 60), Qt::NoButton, Qt::LeftButton);
        // The rectangle follows the pointer's latest position, so it shrinks back to the press
        // pixel and doesn't keep the farthest extent.
        test::sendMouse(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        pressOk(dialog);
    });
    EXPECT_EQ(heldBy(editor), (PixelRect {5, 5, 5, 5}));
}

// A press that the pointer leaves by less than the platform's drag distance is a stray click:
// whatever it starts on (nothing, the outside of the rectangle, its inside, an edge), the
// window holds what it held.
struct StrayCase {
    const char* name;
    // Stored before the window opens and expected unchanged after OK, even if it lies outside the
    // image.
    QelRect held;
    QPoint pressed; // image pixel
    // A negative value stands for one less than the platform's drag distance, which is not known
    // until the test runs.
    int moved; // widget pixels to the right, and down when `diagonal`
    bool diagonal;
};

class RegionEditorStrayClick : public RegionEditorTest,
                               public ::testing::WithParamInterface<StrayCase> { };

TEST_P(RegionEditorStrayClick, ChangesNothing)
{
    const StrayCase& row = GetParam();
    editor.SetRect(row.held);
    const int reach = QApplication::startDragDistance();
    // The short drags move by reach - 1, so a reach below 2 would make them no movement at all.
    ASSERT_GE(reach, 2);
    std::string before;
    std::string after;
    std::optional<PixelRect> shownAfter;
    std::optional<PixelRect> shownBefore;
    edit([&](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        before = readoutOf(dialog);
        shownBefore = canvas.region();
        const QPoint at = canvas.pointOf(row.pressed.x(), row.pressed.y());
        // With a drag distance of 10, for example, -1 becomes 9. The diagonal case splits it into
        // 4 right and 5 down, whose sum is still 9 and so still short.
        const int moved = row.moved < 0 ? reach - 1 : row.moved;
        // Diagonally the drag distance is counted along both axes (Manhattan length).
        const QPoint end
            = at + (row.diagonal ? QPoint(moved / 2, moved - moved / 2) : QPoint(moved, 0));
        test::sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        shownAfter = canvas.region();
        after = readoutOf(dialog);
        // Accepted, not cancelled: if the click had altered the window's rectangle, OK would write
        // the change to the editor and the comparison below would see it.
        pressOk(dialog);
    });
    EXPECT_EQ(shownAfter, shownBefore);
    EXPECT_EQ(after, before);
    QelRect written;
    editor.GetRect(written);
    EXPECT_EQ(written.X1(), row.held.X1());
    EXPECT_EQ(written.Y1(), row.held.Y1());
    EXPECT_EQ(written.X2(), row.held.X2());
    EXPECT_EQ(written.Y2(), row.held.Y2());
}

// moved -1: one widget pixel short of the drag distance.
INSTANTIATE_TEST_SUITE_P(Clicks, RegionEditorStrayClick,
    ::testing::Values(StrayCase {"OnNothing", rectOf(-1, -1, -1, -1), {50, 50}, 0, false},
        StrayCase {"OutsideTheRectangle", rectOf(10, 20, 110, 70), {150, 80}, 0, false},
        StrayCase {"InsideTheRectangle", rectOf(10, 20, 110, 70), {60, 45}, 0, false},
        StrayCase {"OnAnEdge", rectOf(10, 20, 110, 70), {110, 45}, 0, false},
        StrayCase {"ShortDragOutside", rectOf(10, 20, 110, 70), {150, 80}, -1, false},
        StrayCase {"ShortDragInside", rectOf(10, 20, 110, 70), {60, 45}, -1, false},
        StrayCase {"ShortDiagonalDragOnACorner", rectOf(10, 20, 110, 70), {110, 70}, -1, true},
        StrayCase {
            "ClickBesideAnAreaOutsideTheImage", rectOf(300, 10, 400, 20), {50, 50}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The drag distance itself is enough: the drag starts and draws from the press point.
TEST_F(RegionEditorTest, DragOfTheDragDistanceDraws)
{
    // The press at (150, 80) is outside this rectangle, so the drag must replace it and not move
    // or resize it.
    editor.SetRect(rectOf(10, 20, 110, 70));
    PixelRect expected;
    edit([&](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        const QPoint at = canvas.pointOf(150, 80);
        const QPoint end = at + QPoint(QApplication::startDragDistance(), 0);
        // How many image columns the drag distance covers depends on how large the picture is
        // shown, so the end column comes from the canvas's own fit. The row stays 80, as the
        // pointer moves sideways.
        expected = {150, 80, canvas.fit().x.pixelAt(end.x()), 80};
        test::sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        test::sendMouse(canvas, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        pressOk(dialog);
    });
    // The drag must reach at least the next column; otherwise the expected rectangle would be a
    // single pixel and show little about where the drag ended.
    EXPECT_GT(expected.x2, 150);
    EXPECT_EQ(heldBy(editor), expected);
}

struct ChangeCase {
    const char* name;
    QPoint from; // image pixels
    QPoint to;
    // Tells a move from a resize: a move shifts both corners by the same amount, while a resize
    // changes just the sides that were taken hold of.
    PixelRect expected; // starting from 10, 20, 110, 70
};

class RegionEditorChanging : public RegionEditorTest,
                             public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(RegionEditorChanging, DragInsideMovesAndEdgesResize)
{
    editor.SetRect(rectOf(10, 20, 110, 70));
    const ChangeCase& row = GetParam();
    edit([&](RegionDialog& dialog) {
        dragPixels(*dialog.canvas(), row.from, row.to);
        pressOk(dialog);
    });
    EXPECT_EQ(heldBy(editor), row.expected);
}

// A move is limited, never squeezed: from (50, 40) to (199, 0) asks for 149 right and 40 up, but
// X2 = 110 can go 89 to the right and Y1 = 20 can go 20 up, giving {99, 0, 199, 50} with the size
// kept. An edge ignores the pointer's other axis. A left edge pulled past the right one keeps its
// place as X1, so the order turns round and the corners are not swapped.
INSTANTIATE_TEST_SUITE_P(Changes, RegionEditorChanging,
    ::testing::Values(ChangeCase {"Move", {50, 40}, {60, 45}, {20, 25, 120, 75}},
        ChangeCase {"MoveStopsAtBorder", {50, 40}, {199, 0}, {99, 0, 199, 50}},
        ChangeCase {"RightEdge", {110, 45}, {150, 30}, {10, 20, 150, 70}},
        ChangeCase {"BottomEdge", {60, 70}, {80, 90}, {10, 20, 110, 90}},
        ChangeCase {"TopLeftCorner", {10, 20}, {0, 5}, {0, 5, 110, 70}},
        ChangeCase {"BottomRightCorner", {110, 70}, {120, 80}, {10, 20, 120, 80}},
        ChangeCase {"LeftEdgePastTheRight", {10, 45}, {150, 45}, {150, 20, 110, 70}},
        ChangeCase {"PressOutsideStartsAfresh", {150, 90}, {190, 95}, {150, 90, 190, 95}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEditorTest, CursorShowsWhatAPressWouldDo)
{
    editor.SetRect(rectOf(10, 20, 110, 70));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        // The rows go through the outside, the inside, the four edges and the four corners of the
        // held rectangle. The two diagonal shapes differ: top left and bottom right share one, top
        // right and bottom left the other.
        const struct {
            QPoint pixel;
            Qt::CursorShape shape;
        } rows[] = {
            {{150, 90}, Qt::CrossCursor},
            {{60, 45}, Qt::SizeAllCursor},
            {{10, 45}, Qt::SizeHorCursor},
            {{110, 45}, Qt::SizeHorCursor},
            {{60, 20}, Qt::SizeVerCursor},
            {{60, 70}, Qt::SizeVerCursor},
            {{10, 20}, Qt::SizeFDiagCursor},
            {{110, 70}, Qt::SizeFDiagCursor},
            {{110, 20}, Qt::SizeBDiagCursor},
            {{10, 70}, Qt::SizeBDiagCursor},
        };
        for (const auto& row : rows) {
            // No button is held, so the canvas must choose its cursor from the pointer's position
            // alone.
            hover(canvas, canvas.pointOf(row.pixel.x(), row.pixel.y()));
            EXPECT_EQ(canvas.cursor().shape(), row.shape)
                << "over pixel " << row.pixel.x() << ", " << row.pixel.y();
        }
        // There is no choice to keep; this closes the modal window so that Edit can return.
        dialog.reject();
    });
}

TEST_F(RegionEditorTest, ArrowsMoveAndShiftArrowsResizeByOnePixel)
{
    editor.SetRect(rectOf(110, 70, 10, 20)); // drawn up-left: the order must survive
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        QTest::keyClick(&canvas, Qt::Key_Right);
        QTest::keyClick(&canvas, Qt::Key_Right);
        QTest::keyClick(&canvas, Qt::Key_Up);
        // With Shift the arrows move the right and the bottom side. In this reversed rectangle
        // those are X1 and Y1. The plain arrows give (112, 69, 12, 19); one step right and two
        // left make X1 111, and two steps down make Y1 71.
        QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier);
        pressOk(dialog);
    });
    // Moved by (2, -1), then the right side by -1 and the bottom side by +2.
    EXPECT_EQ(heldBy(editor), (PixelRect {111, 71, 12, 19}));
}

TEST_F(RegionEditorTest, KeysStopAtTheBorderAndKeepOnePixel)
{
    // Two by two pixels in the lower left corner of the image, so the plain Left and Down arrows
    // have no room and must change nothing.
    editor.SetRect(rectOf(0, 98, 1, 99));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        QTest::keyClick(&canvas, Qt::Key_Left);
        QTest::keyClick(&canvas, Qt::Key_Down);
        // One press on each axis brings the rectangle down to a single pixel. The two further ones
        // check that it neither vanishes nor turns over.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(&canvas, Qt::Key_Up, Qt::ShiftModifier);
        }
        pressOk(dialog);
    });
    EXPECT_EQ(heldBy(editor), (PixelRect {0, 98, 0, 98}));
}

TEST_F(RegionEditorTest, KeyboardAloneCanDrawARectangle)
{
    editor.SetRect(rectOf(-1, -1, -1, -1));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        QTest::keyClick(&canvas, Qt::Key_Right); // no rectangle yet: one pixel at the top left
        // Moves the pixel from (0, 0) to (1, 0). The Shift arrow after it then widens the
        // rectangle to column 2, which gives {1, 0, 2, 0}.
        QTest::keyClick(&canvas, Qt::Key_Right);
        QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier);
        // Return in the canvas accepts the window, so no step of this test needs the mouse.
        QTest::keyClick(&canvas, Qt::Key_Return);
    });
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(heldBy(editor), (PixelRect {1, 0, 2, 0}));
}

struct FinishCase {
    const char* name;
    // Has to close the window, since nothing after it in the test does.
    std::function<void(RegionDialog&)> finish;
    std::int32_t result;
};

class RegionEditorFinishing : public RegionEditorTest,
                              public ::testing::WithParamInterface<FinishCase> { };

TEST_P(RegionEditorFinishing, OnlyAcceptingKeepsTheNewRectangle)
{
    editor.SetRect(rectOf(10, 20, 110, 70));
    const auto result = edit([](RegionDialog& dialog) {
        // The press is outside the held rectangle, so this draws a new one. The window now differs
        // from the editor, and what is held afterwards shows which of the two won.
        dragPixels(*dialog.canvas(), {150, 80}, {160, 90});
        GetParam().finish(dialog);
    });
    EXPECT_EQ(result, GetParam().result);
    // 1 in both outcomes, because the editor held a rectangle before the window opened and a
    // cancel doesn't clear it.
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(
        heldBy(editor), (result == 1 ? PixelRect {150, 80, 160, 90} : PixelRect {10, 20, 110, 70}));
}

// Closing the window by its close box counts as a cancel, the same as Escape.
INSTANTIATE_TEST_SUITE_P(Endings, RegionEditorFinishing,
    ::testing::Values(FinishCase {"OkButton", [](RegionDialog& d) { pressOk(d); }, 1},
        FinishCase {
            "Enter", [](RegionDialog& d) { QTest::keyClick(d.canvas(), Qt::Key_Return); }, 1},
        FinishCase {
            "CancelButton", [](RegionDialog& d) { clickButton(d, QDialogButtonBox::Cancel); }, 0},
        FinishCase {
            "Escape", [](RegionDialog& d) { QTest::keyClick(d.canvas(), Qt::Key_Escape); }, 0},
        FinishCase {"CloseBox", [](RegionDialog& d) { d.close(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEditorTest, StartsWithoutARectangleFromAllMinusOne)
{
    // A real rectangle first, so that the state of 0 below comes from the call with -1 and not
    // from a new editor's starting state.
    editor.SetRect(rectOf(10, 20, 110, 70));
    editor.SetRect(rectOf(-1, -1, -1, -1));
    EXPECT_EQ(editor.RegionState(), 0);
    std::string readout;
    bool shownNone = false;
    const auto result = edit([&](RegionDialog& dialog) {
        shownNone = !dialog.canvas()->region().has_value();
        readout = readoutOf(dialog);
        pressOk(dialog);
    });
    EXPECT_TRUE(shownNone);
    EXPECT_EQ(readout, wholeImageReadout);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor.RegionState(), 0); // accepting nothing still holds nothing
    // Filled with other values beforehand, so a GetRect that wrote nothing would fail the check
    // below.
    QelRect written = rectOf(5, 5, 5, 5);
    editor.GetRect(written);
    EXPECT_TRUE(written.isWholeImage());
}

// The area chosen on a larger image, shown on a smaller one: the readout says where it is,
// and OK keeps it, since the operator was told.
TEST_F(RegionEditorTest, AreaOutsideASmallerImageIsNamedAndKeptByOk)
{
    // Replaces the fixture's image with one of 160 x 120, which the area from (200, 150) onwards
    // doesn't touch.
    image.data() = ImageData(160, 120, 8);
    editor.SetRect(rectOf(200, 150, 400, 300));
    std::string readout;
    const auto result = edit([&](RegionDialog& dialog) {
        EXPECT_FALSE(dialog.canvas()->region().has_value());
        readout = readoutOf(dialog);
        pressOk(dialog);
    });
    // The readout reaches the test as UTF-8 through toStdString, so the dash and the
    // multiplication sign in this literal must be compiled as UTF-8 as well.
    EXPECT_EQ(
        readout, "The area (200, 150)\u2013(400, 300) lies outside this 160 \u00d7 120 image");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(heldBy(editor), (PixelRect {200, 150, 400, 300}));
}

// The way back to the whole image: the button or the Delete key, wherever the keyboard is.
struct WholeImageCase {
    const char* name;
    QelRect held;
    // Must leave the window open: the test still reads the readout and then presses Return itself.
    std::function<void(RegionDialog&)> choose;
};

class RegionEditorWholeImage : public RegionEditorTest,
                               public ::testing::WithParamInterface<WholeImageCase> { };

TEST_P(RegionEditorWholeImage, GivesAllFourCoordinatesMinusOneWithRegionStateOne)
{
    // On this size the area stored by ButtonFromAnAreaOutside lies off the image, while the
    // rectangle 10, 20, 110, 70 still fits.
    image.data() = ImageData(160, 120, 8);
    editor.SetRect(GetParam().held);
    std::string readout;
    // Starts as true so that the check for false can't pass unless the actions have run.
    bool rectangleShown = true;
    const auto result = edit([&](RegionDialog& dialog) {
        GetParam().choose(dialog);
        readout = readoutOf(dialog);
        rectangleShown = dialog.canvas()->region().has_value();
        QTest::keyClick(dialog.canvas(), Qt::Key_Return);
    });
    EXPECT_EQ(readout, wholeImageReadout);
    EXPECT_FALSE(rectangleShown);
    EXPECT_EQ(result, 1) << "Enter still presses OK";
    // Choosing the whole image counts as a held choice. That differs from four times -1 given to
    // SetRect and accepted untouched, where the state stays 0.
    EXPECT_EQ(editor.RegionState(), 1);
    QelRect written = rectOf(5, 5, 5, 5);
    editor.GetRect(written);
    EXPECT_TRUE(written.isWholeImage());

    // The next Edit starts from the whole image.
    std::string next;
    // The window is opened a second time on the same editor and rejected, which must leave the
    // stored choice and its state as they are.
    edit([&](RegionDialog& dialog) {
        next = readoutOf(dialog);
        rectangleShown = dialog.canvas()->region().has_value();
        dialog.reject();
    });
    EXPECT_EQ(next, wholeImageReadout);
    EXPECT_FALSE(rectangleShown);
    EXPECT_EQ(editor.RegionState(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, RegionEditorWholeImage,
    ::testing::Values(
        WholeImageCase {"ButtonFromARectangle", rectOf(10, 20, 110, 70),
            [](RegionDialog& d) { QTest::mouseClick(d.wholeImageButton(), Qt::LeftButton); }},
        WholeImageCase {"ButtonFromAnAreaOutside", rectOf(200, 150, 400, 300),
            [](RegionDialog& d) { QTest::mouseClick(d.wholeImageButton(), Qt::LeftButton); }},
        WholeImageCase {"ButtonMnemonic", rectOf(10, 20, 110, 70),
            [](RegionDialog& d) {
                // A shortcut fires only in the active window, which a loaded machine may
                // make active late; then the mnemonic clicks its button after a short animation.
                d.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                QTest::keyClick(d.canvas(), Qt::Key_W, Qt::AltModifier);
                // The click by mnemonic comes with a delay, so the test polls for up to 2 seconds
                // until the rectangle has gone and doesn't check at once.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !d.canvas()->region(); }, 2000));
                // The keyboard must be back on the picture, so that arrows and Return work there
                // without a click first.
                EXPECT_EQ(d.focusWidget(), d.canvas());
            }},
        WholeImageCase {"DeleteOnThePicture", rectOf(10, 20, 110, 70),
            [](RegionDialog& d) { QTest::keyClick(d.canvas(), Qt::Key_Delete); }},
        WholeImageCase {"DeleteFromNothingHeld", rectOf(-1, -1, -1, -1),
            [](RegionDialog& d) { QTest::keyClick(d.canvas(), Qt::Key_Delete); }},
        WholeImageCase {"DeleteAfterDrawing", rectOf(-1, -1, -1, -1),
            [](RegionDialog& d) {
                dragPixels(*d.canvas(), {10, 10}, {100, 100});
                // Makes sure there is a drawn rectangle for Delete to remove. The case starts
                // without one, so a drag that failed would otherwise go unnoticed.
                ASSERT_TRUE(d.canvas()->region().has_value());
                QTest::keyClick(d.canvas(), Qt::Key_Delete);
            }},
        WholeImageCase {"DeleteWithTheKeyboardOnOk", rectOf(10, 20, 110, 70),
            [](RegionDialog& d) {
                QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                ok->setFocus();
                // The key goes to the focused OK button and not to the canvas, so Delete has to
                // work for the window as a whole.
                QTest::keyClick(ok, Qt::Key_Delete);
                d.canvas()->setFocus();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// After choosing the whole image the operator may still draw: the drawing wins, and Cancel
// keeps what was held before either.
TEST_F(RegionEditorTest, DrawingAfterWholeImageTakesItBack)
{
    editor.SetRect(rectOf(10, 20, 110, 70));
    std::string readout;
    edit([&](RegionDialog& dialog) {
        QTest::mouseClick(dialog.wholeImageButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.focusWidget(), dialog.canvas()) << "the keys stay with the picture";
        // Both ends lie inside the rectangle held before. Had it still been in force, this drag
        // would have moved it; a new rectangle shows that choosing the whole image really removed
        // it.
        dragPixels(*dialog.canvas(), {20, 30}, {40, 50});
        readout = readoutOf(dialog);
        pressOk(dialog);
    });
    EXPECT_EQ(readout, "X1 = 20, Y1 = 30, X2 = 40, Y2 = 50, 21 x 21 pixels");
    EXPECT_EQ(heldBy(editor), (PixelRect {20, 30, 40, 50}));

    // A second Edit on the same editor: Delete clears the rectangle in the window, Escape drops
    // that choice, and the one accepted before stays.
    const auto result = edit([](RegionDialog& dialog) {
        QTest::keyClick(dialog.canvas(), Qt::Key_Delete);
        QTest::keyClick(dialog.canvas(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(heldBy(editor), (PixelRect {20, 30, 40, 50}));
}

struct StoredCase {
    const char* name;
    QelRect stored;
    // No value if the stored area covers no pixel of the image; the readout then says why.
    std::optional<PixelRect> shown; // on the 200 x 100 image
    std::string readout;
};

class RegionEditorShowing : public RegionEditorTest,
                            public ::testing::WithParamInterface<StoredCase> { };

TEST_P(RegionEditorShowing, SetRectShowsTheStoredAreaAsItCoversThisImage)
{
    editor.SetRect(GetParam().stored);
    std::optional<PixelRect> shown;
    std::string readout;
    edit([&](RegionDialog& dialog) {
        // Read before anything is done in the window, so it is what the stored rectangle alone
        // leads to.
        shown = dialog.canvas()->region();
        readout = readoutOf(dialog);
        dialog.reject();
    });
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(readout, GetParam().readout);
}

// Here a pixel's centre is at its whole-number coordinate. From 9.5 to 109.9 the columns are 10 to
// 109, and from 20.2 to 70.5 the rows are 21 to 70. Between 10.2 and 10.8 there is no whole
// number, so that area covers no pixel although it lies within the image. Clipping 150 to 4000
// leaves 150 to 199, which is 50 columns. The messages name the stored corners unclipped and in
// their stored order.
INSTANTIATE_TEST_SUITE_P(Stored, RegionEditorShowing,
    ::testing::Values(StoredCase {"InOrder", rectOf(10, 20, 110, 70), PixelRect {10, 20, 110, 70},
                          "X1 = 10, Y1 = 20, X2 = 110, Y2 = 70, 101 x 51 pixels"},
        StoredCase {"Reversed", rectOf(110, 70, 10, 20), PixelRect {110, 70, 10, 20},
            "X1 = 110, Y1 = 70, X2 = 10, Y2 = 20, 101 x 51 pixels"},
        // chosen on a larger image: clipped to this one
        StoredCase {"LargerThanTheImage", rectOf(150, 50, 4000, 3000), PixelRect {150, 50, 199, 99},
            "X1 = 150, Y1 = 50, X2 = 199, Y2 = 99, 50 x 50 pixels"},
        // fractions: the pixels whose centres lie inside
        StoredCase {"Fractions", rectOf(9.5, 20.2, 109.9, 70.5), PixelRect {10, 21, 109, 70},
            "X1 = 10, Y1 = 21, X2 = 109, Y2 = 70, 100 x 50 pixels"},
        StoredCase {"OutsideTheImage", rectOf(300, 10, 400, 20), std::nullopt,
            "The area (300, 10)\u2013(400, 20) lies outside this 200 \u00d7 100 image"},
        StoredCase {"OutsideWithFractions", rectOf(250.5, -30, 210.25, -3.5), std::nullopt,
            "The area (250.5, -30)\u2013(210.25, -3.5) lies outside this 200 \u00d7 100 image"},
        StoredCase {"BetweenPixelCentres", rectOf(10.2, 20.2, 10.8, 20.8), std::nullopt,
            "The area (10.2, 20.2)\u2013(10.8, 20.8) covers no pixel of this 200 \u00d7 100 image"},
        StoredCase {"Nothing", rectOf(-1, -1, -1, -1), std::nullopt, wholeImageReadout}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEditorTest, ShowsItselfModallyOverTheOwnerWindow)
{
    QWidget owner;
    owner.show();
    // The owner is declared in the test and outlives the call to edit(), so its address can still
    // be compared after the window has closed.
    editor.setOwnerWindow(&owner);
    QWidget* parent = nullptr;
    bool modal = false;
    QString title;
    edit([&](RegionDialog& dialog) {
        // Copied out while the dialog is open, as the dialog may no longer exist once edit() has
        // returned.
        parent = dialog.parentWidget();
        modal = dialog.isModal();
        title = dialog.windowTitle();
        dialog.reject();
    });
    EXPECT_EQ(parent, &owner);
    EXPECT_TRUE(modal);
    EXPECT_EQ(title, QStringLiteral("Select Process Area"));
}

// An image without pixels has nowhere to put a rectangle: the window still opens and closes,
// and whatever the editor held stays.
TEST_F(RegionEditorTest, EmptyImageOffersNothingToDraw)
{
    // A width of zero leaves the image without pixels, although its height is unchanged.
    image.Width(0);
    editor.SetRect(rectOf(10, 20, 110, 70));
    const auto result = edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        // Given in widget points, because dragPixels would need image pixels to aim at and there
        // are none.
        dragWidgetPoints(canvas, QPoint(5, 5), QPoint(50, 50));
        // On an image with pixels this key would create a one-pixel rectangle; here it must create
        // nothing.
        QTest::keyClick(&canvas, Qt::Key_Right);
        EXPECT_FALSE(canvas.region().has_value());
        pressOk(dialog);
    });
    EXPECT_EQ(result, 1);
    // OK gives result 1 as usual, but with nothing drawn it must not overwrite the stored
    // rectangle.
    EXPECT_EQ(heldBy(editor), (PixelRect {10, 20, 110, 70}));
}

// The extremes of size: a single pixel, and the largest image the workstation analyses.
struct SizeCase {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
};

class RegionEditorSizes : public ::testing::TestWithParam<SizeCase> { };

// Shown smaller than it is, an image has pixels that no widget pixel shows (the outermost
// ones among them); dragging past the picture's edge still reaches them.
TEST_P(RegionEditorSizes, DragsPastThePictureReachEveryBorder)
{
    const SizeCase& row = GetParam();
    // These tests make their own image and editor, as their class doesn't derive from the fixture
    // with the 200 x 100 image.
    MemoryImage image {ImageData(row.width, row.height, row.bitsPerPixel)};
    RegionEditor editor;
    editor.SetRect(rectOf(-1, -1, -1, -1));
    std::optional<PixelRect> afterFirstDrag;
    PixelRect expectedAfterFirst;
    std::int32_t result = 0;
    test::driveModalWindow<RegionDialog>([&] { editor.Edit(image, result); },
        [&](RegionDialog& dialog) {
            RegionCanvas& canvas = *dialog.canvas();
            const ImageFit fit = canvas.fit();
            // The middle of the picture as shown, margins taken into account, so the press hits
            // the image at every size. The image pixel there is asked from the fit, because one
            // widget pixel may stand for many image pixels.
            const QPoint middle(
                fit.x.offset + fit.x.shownSize / 2, fit.y.offset + fit.y.shownSize / 2);
            const int pressedColumn = fit.x.pixelAt(middle.x());
            const int pressedRow = fit.y.pixelAt(middle.y());
            // Worked out from the press and the image's size, without using pointOf: from the
            // pressed pixel to the last column and row.
            expectedAfterFirst = {pressedColumn, pressedRow, image.Width() - 1, image.Height() - 1};
            dragWidgetPoints(canvas, middle, QPoint(canvas.width() + 20, canvas.height() + 20));
            afterFirstDrag = canvas.region();
            // Presses where the first rectangle has its top left corner, so pulling it beyond the
            // picture stretches the rectangle to (0, 0) while the far corner stays. On the
            // one-pixel image there is nothing left to gain and the result is the same pixel.
            dragWidgetPoints(canvas, middle, QPoint(-20, -20)); // the top-left corner, or a move
            pressOk(dialog);
        });
    EXPECT_EQ(afterFirstDrag, expectedAfterFirst);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(heldBy(editor), (PixelRect {0, 0, row.width - 1, row.height - 1}));
}

// One pixel and one row test axes with no room to move. The two images of 8192 x 8192 are shown
// much reduced, in 8 and in 1 bit per pixel.
INSTANTIATE_TEST_SUITE_P(Extremes, RegionEditorSizes,
    ::testing::Values(SizeCase {"OnePixel", 1, 1, 8}, SizeCase {"OneRow", 300, 1, 8},
        SizeCase {"Grey8192", 8192, 8192, 8}, SizeCase {"TwoLevel8192", 8192, 8192, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
