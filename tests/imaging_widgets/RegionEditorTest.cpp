#include "imaging/widgets/RegionEditor.h"

#include "imaging/core/MemoryImage.h"
#include "tests/imaging_widgets/DisplayTestSupport.h"
#include "tests/imaging_widgets/RegionDialogInput.h"
#include "tests/support/ModalWindowDriver.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

using test::rectOf;
using testing::clickButton;
using testing::dragPixels;
using testing::dragWidgetPoints;
using testing::hover;

PixelRect heldBy(const RegionEditor& editor)
{
    QelRect rect;
    editor.GetRect(rect);
    return {int(rect.X1()), int(rect.Y1()), int(rect.X2()), int(rect.Y2())};
}

void pressOk(RegionDialog& dialog)
{
    clickButton(dialog, QDialogButtonBox::Ok);
}

std::string readoutOf(const RegionDialog& dialog)
{
    for (const auto* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("X1"))
            || label->text().startsWith(QStringLiteral("No")))
            return label->text().toStdString();
    return {};
}

// A 200 x 100 grey image: small enough to be shown enlarged, so every pixel has widget pixels
// of its own and a drag can name any pixel.
class RegionEditorTest : public ::testing::Test {
protected:
    MemoryImage image {ImageData(200, 100, 8)};
    RegionEditor editor;

    // Runs one Edit with the operator's actions; gives Edit's result.
    std::int32_t edit(std::function<void(RegionDialog&)> actions)
    {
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
    PixelRect expected;
};

class RegionEditorDrawing : public RegionEditorTest,
                            public ::testing::WithParamInterface<DragCase> { };

TEST_P(RegionEditorDrawing, DragOutsideDrawsFromThePressPointAsDrawn)
{
    editor.SetRect(rectOf(-1, -1, -1, -1));
    const DragCase& row = GetParam();
    std::string readout;
    const auto result = edit([&](RegionDialog& dialog) {
        dragPixels(*dialog.canvas(), row.from, row.to);
        readout = readoutOf(dialog);
        pressOk(dialog);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(heldBy(editor), row.expected);
    const PixelRect& r = row.expected;
    EXPECT_EQ(readout,
        "X1 = " + std::to_string(r.x1) + ", Y1 = " + std::to_string(r.y1)
            + ", X2 = " + std::to_string(r.x2) + ", Y2 = " + std::to_string(r.y2) + ", "
            + std::to_string(r.width()) + " x " + std::to_string(r.height()) + " pixels");
}

INSTANTIATE_TEST_SUITE_P(Drags, RegionEditorDrawing,
    ::testing::Values(DragCase {"DownRight", {10, 20}, {110, 70}, {10, 20, 110, 70}},
        DragCase {"UpLeft", {110, 70}, {10, 20}, {110, 70, 10, 20}},
        DragCase {"UpRight", {10, 70}, {110, 20}, {10, 70, 110, 20}},
        DragCase {"OnePixel", {5, 5}, {5, 5}, {5, 5, 5, 5}},
        DragCase {"ImageCorners", {0, 0}, {199, 99}, {0, 0, 199, 99}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEditorTest, DragPastTheImageStopsAtItsBorder)
{
    editor.SetRect(rectOf(-1, -1, -1, -1));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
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
        const QPointF at = QPointF(canvas.pointOf(11, 21)) - QPointF(0.4, 0.4);
        testing::sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        testing::sendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        pressOk(dialog);
    });
    EXPECT_EQ(heldBy(editor), (PixelRect {10, 20, 10, 20}));
}

struct ChangeCase {
    const char* name;
    QPoint from; // image pixels
    QPoint to;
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
            hover(canvas, canvas.pointOf(row.pixel.x(), row.pixel.y()));
            EXPECT_EQ(canvas.cursor().shape(), row.shape)
                << "over pixel " << row.pixel.x() << ", " << row.pixel.y();
        }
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
    editor.SetRect(rectOf(0, 98, 1, 99));
    edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        QTest::keyClick(&canvas, Qt::Key_Left);
        QTest::keyClick(&canvas, Qt::Key_Down);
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
        QTest::keyClick(&canvas, Qt::Key_Right);
        QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Return);
    });
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(heldBy(editor), (PixelRect {1, 0, 2, 0}));
}

struct FinishCase {
    const char* name;
    std::function<void(RegionDialog&)> finish;
    std::int32_t result;
};

class RegionEditorFinishing : public RegionEditorTest,
                              public ::testing::WithParamInterface<FinishCase> { };

TEST_P(RegionEditorFinishing, OnlyAcceptingKeepsTheNewRectangle)
{
    editor.SetRect(rectOf(10, 20, 110, 70));
    const auto result = edit([](RegionDialog& dialog) {
        dragPixels(*dialog.canvas(), {150, 80}, {160, 90});
        GetParam().finish(dialog);
    });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(editor.RegionState(), 1);
    EXPECT_EQ(
        heldBy(editor), (result == 1 ? PixelRect {150, 80, 160, 90} : PixelRect {10, 20, 110, 70}));
}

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
    EXPECT_EQ(readout, "No rectangle: drag on the image to draw one");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor.RegionState(), 0); // accepting nothing still holds nothing
    QelRect written = rectOf(5, 5, 5, 5);
    editor.GetRect(written);
    EXPECT_TRUE(written.isWholeImage());
}

struct StoredCase {
    const char* name;
    QelRect stored;
    std::optional<PixelRect> shown; // on the 200 x 100 image
};

class RegionEditorShowing : public RegionEditorTest,
                            public ::testing::WithParamInterface<StoredCase> { };

TEST_P(RegionEditorShowing, SetRectShowsTheStoredAreaAsItCoversThisImage)
{
    editor.SetRect(GetParam().stored);
    std::optional<PixelRect> shown;
    edit([&](RegionDialog& dialog) {
        shown = dialog.canvas()->region();
        dialog.reject();
    });
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Stored, RegionEditorShowing,
    ::testing::Values(StoredCase {"InOrder", rectOf(10, 20, 110, 70), PixelRect {10, 20, 110, 70}},
        StoredCase {"Reversed", rectOf(110, 70, 10, 20), PixelRect {110, 70, 10, 20}},
        // chosen on a larger image: clipped to this one
        StoredCase {
            "LargerThanTheImage", rectOf(150, 50, 4000, 3000), PixelRect {150, 50, 199, 99}},
        // fractions: the pixels whose centres lie inside
        StoredCase {"Fractions", rectOf(9.5, 20.2, 109.9, 70.5), PixelRect {10, 21, 109, 70}},
        StoredCase {"OutsideTheImage", rectOf(300, 10, 400, 20), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEditorTest, ShowsItselfModallyOverTheOwnerWindow)
{
    QWidget owner;
    owner.show();
    editor.setOwnerWindow(&owner);
    QWidget* parent = nullptr;
    bool modal = false;
    QString title;
    edit([&](RegionDialog& dialog) {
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
    image.Width(0);
    editor.SetRect(rectOf(10, 20, 110, 70));
    const auto result = edit([](RegionDialog& dialog) {
        RegionCanvas& canvas = *dialog.canvas();
        dragWidgetPoints(canvas, QPoint(5, 5), QPoint(50, 50));
        QTest::keyClick(&canvas, Qt::Key_Right);
        EXPECT_FALSE(canvas.region().has_value());
        pressOk(dialog);
    });
    EXPECT_EQ(result, 1);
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
            const QPoint middle(
                fit.x.offset + fit.x.shownSize / 2, fit.y.offset + fit.y.shownSize / 2);
            const int pressedColumn = fit.x.pixelAt(middle.x());
            const int pressedRow = fit.y.pixelAt(middle.y());
            expectedAfterFirst = {pressedColumn, pressedRow, image.Width() - 1, image.Height() - 1};
            dragWidgetPoints(canvas, middle, QPoint(canvas.width() + 20, canvas.height() + 20));
            afterFirstDrag = canvas.region();
            dragWidgetPoints(canvas, middle, QPoint(-20, -20)); // the top-left corner, or a move
            pressOk(dialog);
        });
    EXPECT_EQ(afterFirstDrag, expectedAfterFirst);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(heldBy(editor), (PixelRect {0, 0, row.width - 1, row.height - 1}));
}

INSTANTIATE_TEST_SUITE_P(Extremes, RegionEditorSizes,
    ::testing::Values(SizeCase {"OnePixel", 1, 1, 8}, SizeCase {"OneRow", 300, 1, 8},
        SizeCase {"Grey8192", 8192, 8192, 8}, SizeCase {"TwoLevel8192", 8192, 8192, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
