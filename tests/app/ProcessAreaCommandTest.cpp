/*
 * Checks the Select Process Area command, first against a recording editor and then with the real
 * one. The recording tests fix the order of the editor calls, the sorting of the corners and the
 * rule that an abandoned or failing edit leaves the earlier area alone. The on-screen tests drag
 * in the editor's modal window, and some go on to run Execute and follow the area into the report
 * and the drawn picture. The link between commands is the window's stored rectangle: the editor
 * starts from it, a completed edit replaces it and Execute measures inside it.
 */
#include "tests/imaging_widgets/DisplayTestSupport.h"
#include "tests/imaging_widgets/RegionDialogInput.h"
#include "tests/measurement/ExpectedOverlay.h"
#include "tests/support/ModalWindowDriver.h"
#include "tests/support/ParticleImage.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "imaging/widgets/DisplayWidget.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

using Calls = std::vector<std::string>;
using test::rectOf;

// Gives "none" while the window has no rectangle object yet, so a test can compare text without
// checking for null first.
std::string storedArea(frmMain& window)
{
    return test::frmMainProbe(window).rectProcessArea()
        ? describe(*test::frmMainProbe(window).rectProcessArea())
        : "none";
}

// The workstation after start-up with an area of 5, 6, 7, 8 already selected.
struct SelectedWorkstation : RecordingWorkstation {
    SelectedWorkstation()
    {
        loadAndClearLog();
        roi->rect = rectOf(5, 6, 7, 8);
        // The area is stored by the command itself, so tests start from the state a user would
        // leave. The log is then cleared of this first selection.
        window->cmdExeRegion_Click();
        log.calls.clear();
    }
};

// The rectangle -1 -1 -1 -1 is the area before any selection and means the whole image. It has to
// reach the editor before Edit opens, and the new one is read back only after the region state has
// been asked.
TEST(SelectProcessArea, CallsTheEditorInOrderAndDrawsNothing)
{
    RecordingWorkstation station;
    station.loadAndClearLog();
    station.roi->rect = rectOf(10, 20, 110, 70);
    station.window->cmdExeRegion_Click();
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(station.log.calls,
        (Calls {"QelROI1.SetRect(rect -1 -1 -1 -1)", "QelROI1.EditMode=false",
            "QelROI1.Edit(QelImageOrg)", "QelROI1.RegionState", "QelROI1.GetRect()"}));
    EXPECT_EQ(storedArea(*station.window), "rect 10 20 110 70");
    EXPECT_TRUE(station.messages->messages.empty());
}

struct OrderCase {
    const char* name;
    QelRect given; // what the editor's GetRect writes
    const char* stored;
};

class SelectProcessAreaOrdering : public ::testing::TestWithParam<OrderCase> { };

// The earlier area 5 6 7 8 differs from every expected result, so a match proves that this click
// stored the new one.
TEST_P(SelectProcessAreaOrdering, PutsEachPairOfCornersInOrder)
{
    SelectedWorkstation station;
    station.roi->rect = GetParam().given;
    station.window->cmdExeRegion_Click();
    EXPECT_EQ(storedArea(*station.window), GetParam().stored);
}

// X and Y are sorted separately: 110, 20, 10, 70 swaps only its X pair. Equal coordinates are
// accepted as they are, and 2.75 with 2.5 shows that fractions are compared and kept without
// rounding.
INSTANTIATE_TEST_SUITE_P(Corners, SelectProcessAreaOrdering,
    ::testing::Values(OrderCase {"InOrder", rectOf(10, 20, 110, 70), "rect 10 20 110 70"},
        OrderCase {"BothReversed", rectOf(110, 70, 10, 20), "rect 10 20 110 70"},
        OrderCase {"OnlyXReversed", rectOf(110, 20, 10, 70), "rect 10 20 110 70"},
        OrderCase {"OnlyYReversed", rectOf(10, 70, 110, 20), "rect 10 20 110 70"},
        OrderCase {"EqualCoordinates", rectOf(30, 40, 30, 40), "rect 30 40 30 40"},
        OrderCase {"Fractions", rectOf(2.75, 9.5, 2.5, 9.25), "rect 2.5 9.25 2.75 9.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The editor's two answers that decide whether its rectangle is taken over.
struct AbandonCase {
    const char* name;
    std::int32_t editResult;
    std::int32_t regionState;
};

class SelectProcessAreaAbandoned : public ::testing::TestWithParam<AbandonCase> { };

TEST_P(SelectProcessAreaAbandoned, KeepsTheEarlierArea)
{
    SelectedWorkstation station;
    station.roi->editResult = GetParam().editResult;
    station.roi->regionState = GetParam().regionState;
    // A rectangle that would replace the area if the command read it in spite of the ending.
    station.roi->rect = rectOf(50, 60, 70, 80);
    station.window->cmdExeRegion_Click();
    // The region state is asked even after a cancelled edit; GetRect is not called. The operator
    // gets no message, since abandoning is not an error.
    EXPECT_EQ(station.log.calls,
        (Calls {"QelROI1.SetRect(rect 5 6 7 8)", "QelROI1.EditMode=false",
            "QelROI1.Edit(QelImageOrg)", "QelROI1.RegionState"}));
    EXPECT_EQ(storedArea(*station.window), "rect 5 6 7 8");
    EXPECT_TRUE(station.messages->messages.empty());
}

// Each row has a value other than 1 in at least one of the two answers. 2 is refused just like 0,
// so the command tests for exactly 1 and not for non-zero.
INSTANTIATE_TEST_SUITE_P(Endings, SelectProcessAreaAbandoned,
    ::testing::Values(AbandonCase {"Cancelled", 0, 1}, AbandonCase {"OtherResult", 2, 1},
        AbandonCase {"NoRectangle", 1, 0}, AbandonCase {"OtherRegionState", 1, 2},
        AbandonCase {"CancelledWithoutRectangle", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The first click starts from 5 6 7 8 and stores 90 80 20 10 in order as 20 10 90 80. The second
// click hands the editor that sorted form, not the corners as they were given.
TEST(SelectProcessArea, ASecondSelectionStartsFromTheFirst)
{
    SelectedWorkstation station;
    station.roi->rect = rectOf(90, 80, 20, 10);
    station.window->cmdExeRegion_Click();
    station.window->cmdExeRegion_Click();
    EXPECT_EQ(station.log.callsStartingWith("QelROI1.SetRect"),
        (Calls {"QelROI1.SetRect(rect 5 6 7 8)", "QelROI1.SetRect(rect 20 10 90 80)"}));
}

TEST(SelectProcessArea, CreatesTheAreaOnItsFirstUse)
{
    RecordingWorkstation station; // the load handler, which creates it too, has not run
    // Makes sure the window really has no rectangle before the click; otherwise the test would
    // show nothing about its creation.
    ASSERT_FALSE(test::frmMainProbe(*station.window).rectProcessArea());
    station.roi->rect = rectOf(110, 70, 10, 20);
    station.window->cmdExeRegion_Click();
    EXPECT_EQ(storedArea(*station.window), "rect 10 20 110 70");
}

struct FailureCase {
    const char* name;
    const char* failing;
    Calls calls; // up to the failing one, then the message
};

class SelectProcessAreaFailing : public ::testing::TestWithParam<FailureCase> { };

// A failing call, unlike an abandoned edit, is reported to the operator, and just once. The area
// changes only after GetRect has succeeded, so a failure at that last step still leaves 5 6 7 8.
TEST_P(SelectProcessAreaFailing, EndsWithAMessageAndLeavesTheArea)
{
    SelectedWorkstation station;
    station.roi->rect = rectOf(50, 60, 70, 80);
    station.log.failing = {GetParam().failing};
    station.window->cmdExeRegion_Click();
    Calls expected = GetParam().calls;
    expected.push_back("message(The process area could not be selected.|exclamation|Error)");
    EXPECT_EQ(station.log.calls, expected);
    ASSERT_EQ(station.messages->messages.size(), 1u);
    EXPECT_EQ(station.messages->messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(station.messages->messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(storedArea(*station.window), "rect 5 6 7 8");
}

// Each row fails one step later than the row before. The failing call is itself in the list
// because it is logged before it fails.
INSTANTIATE_TEST_SUITE_P(Calls, SelectProcessAreaFailing,
    ::testing::Values(FailureCase {"SetRect", "QelROI1.SetRect", {"QelROI1.SetRect(rect 5 6 7 8)"}},
        FailureCase {"EditMode", "QelROI1.EditMode=false",
            {"QelROI1.SetRect(rect 5 6 7 8)", "QelROI1.EditMode=false"}},
        FailureCase {"Edit", "QelROI1.Edit",
            {"QelROI1.SetRect(rect 5 6 7 8)", "QelROI1.EditMode=false",
                "QelROI1.Edit(QelImageOrg)"}},
        FailureCase {"RegionState", "QelROI1.RegionState",
            {"QelROI1.SetRect(rect 5 6 7 8)", "QelROI1.EditMode=false", "QelROI1.Edit(QelImageOrg)",
                "QelROI1.RegionState"}},
        FailureCase {"GetRect", "QelROI1.GetRect",
            {"QelROI1.SetRect(rect 5 6 7 8)", "QelROI1.EditMode=false", "QelROI1.Edit(QelImageOrg)",
                "QelROI1.RegionState", "QelROI1.GetRect()"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the message about the failure fails as well. The command has to swallow that too, because
// Qt does not support exceptions passing through its event handling.
TEST(SelectProcessArea, AFailingMessageDoesNotEscapeTheCommand)
{
    SelectedWorkstation station;
    station.log.failing = {"QelROI1.Edit", "message"};
    EXPECT_NO_THROW(station.window->cmdExeRegion_Click());
    EXPECT_EQ(storedArea(*station.window), "rect 5 6 7 8");
}

// With the real region editor: the operator drags in the modal window over the main window.
class SelectProcessAreaOnScreen : public ::testing::Test {
protected:
    // Set up in the constructor and not in SetUp, so that the constructor of a derived fixture
    // already finds the window loaded.
    SelectProcessAreaOnScreen()
    {
        Surroundings surroundings;
        auto messages = std::make_unique<RecordingOperator>(log);
        operatorMessages = messages.get();
        surroundings.messages = std::move(messages);
        window = std::make_unique<frmMain>(Components::standard(), std::move(surroundings));
        window->Form_Load();
    }

    // Clicks Select Process Area and, in the window that opens, drags and then presses OK or
    // Cancel. Gives the window the editor opened over.
    QWidget* select(QPoint from, QPoint to, QDialogButtonBox::StandardButton finish)
    {
        QWidget* parent = nullptr;
        // The click does not return until the modal window closes, so the drag and the button
        // press have to come from the second function. The parent is read there too, while the
        // dialog still exists.
        test::driveModalWindow<RegionDialog>(
            [&] { QTest::mouseClick(window->ui.cmdExeRegion, Qt::LeftButton); },
            [&](RegionDialog& dialog) {
                parent = dialog.parentWidget();
                dragPixels(*dialog.canvas(), from, to);
                clickButton(dialog, finish);
            });
        return parent;
    }

    // Has to outlive the window, whose operator was built on it; members are destroyed in reverse
    // order, so it stays declared first.
    CallLog log;
    RecordingOperator* operatorMessages = nullptr;
    std::unique_ptr<frmMain> window;
};

TEST_F(SelectProcessAreaOnScreen, StoresTheDraggedAreaInOrder)
{
    // The drag runs from the lower right to the upper left, yet the smaller coordinates are stored
    // first.
    EXPECT_EQ(select({300, 200}, {100, 50}, QDialogButtonBox::Ok), window.get());
    EXPECT_EQ(storedArea(*window), "rect 100 50 300 200");

    // Abandoned: the area stays. Then a second selection starts from the first: a drag inside
    // it moves it.
    select({10, 10}, {20, 20}, QDialogButtonBox::Cancel);
    EXPECT_EQ(storedArea(*window), "rect 100 50 300 200");
    // The drag goes 10 to the right and 10 up, so both corners shift alike: 100, 50 becomes 110,
    // 40 and 300, 200 becomes 310, 190.
    select({200, 100}, {210, 90}, QDialogButtonBox::Ok);
    EXPECT_EQ(storedArea(*window), "rect 110 40 310 190");
    EXPECT_TRUE(operatorMessages->messages.empty());
}

// Select Process Area and then Execute, every component real: the analysis keeps to the area
// the operator dragged and the display draws it.
class SelectThenExecute : public SelectProcessAreaOnScreen {
protected:
    SelectThenExecute()
    {
        test::frmMainProbe(*window).QelImageOrg().data() = greyImageWith(200, 60, particles);
    }

    // The cast to a reference throws if the display is another type, so no null check is needed
    // here.
    QImage shownPicture() const
    {
        return dynamic_cast<DisplayWidget&>(test::frmMainProbe(*window).QelDisplayEx1())
            .composedImage();
    }
    QString report() const { return window->ui.txtResult->text(); }

    // One row of particles, left to right; area 4 lies below the minimum 5 and 301 above the
    // maximum 300.
    const std::vector<int> areas {4, 5, 19, 20, 150, 299, 300, 301};
    // Built from areas, which has to stay declared above it.
    const std::vector<DrawnParticle> particles = particlesOnGrid(200, 24, areas);
};

TEST_F(SelectThenExecute, FindsOnlyTheParticlesInsideTheDraggedArea)
{
    select({120, 58}, {1, 1}, QDialogButtonBox::Ok); // dragged up and to the left
    // The expected count and picture below hold for this area only, so the test ends here if the
    // drag gave another.
    ASSERT_EQ(storedArea(*window), "rect 1 1 120 58");
    window->cmdExecute_Click();
    EXPECT_TRUE(report().contains(QStringLiteral("Detection number : 4\r\n")))
        << report().toStdString();
    // Areas 5, 19, 20 and 150. Area 4 is inside the rectangle as well but falls below the minimum.
    const std::vector<DrawnParticle> kept(particles.begin() + 1, particles.begin() + 5);
    EXPECT_EQ(
        firstDifference(shownPicture(), expectedOverlay(200, 60, particles, {1, 1, 120, 58}, kept)),
        "");
    EXPECT_TRUE(operatorMessages->messages.empty());
}

TEST_F(SelectThenExecute, AnAreaChosenOnALargerImageIsClippedToASmallerOne)
{
    // Kept as a copy, since the larger image is about to replace the data. The larger one gives
    // the drag room to reach 390, 290.
    const ImageData particleImage = test::frmMainProbe(*window).QelImageOrg().data();
    ImageData large(400, 300, 8);
    test::frmMainProbe(*window).QelImageOrg().data() = large;
    select({115, 1}, {390, 290}, QDialogButtonBox::Ok);
    ASSERT_EQ(storedArea(*window), "rect 115 1 390 290");

    test::frmMainProbe(*window).QelImageOrg().data() = particleImage;
    window->cmdExecute_Click();
    EXPECT_EQ(storedArea(*window), "rect 115 1 390 290"); // the measurement leaves it as it is
    EXPECT_TRUE(report().contains(QStringLiteral("Detection number : 2\r\n")))
        << report().toStdString();
    // Areas 299 and 300 remain: 301 exceeds the maximum, and the smaller ones do not count in an
    // area that starts at column 115. The outline is clipped to 199, 59, the last column and row
    // of a 200 by 60 image.
    const std::vector<DrawnParticle> kept(particles.begin() + 5, particles.begin() + 7);
    EXPECT_EQ(firstDifference(
                  shownPicture(), expectedOverlay(200, 60, particles, {115, 1, 199, 59}, kept)),
        "");
}

// An area that lies outside the image measures nothing; "Whole image" in the editor takes the
// measurement back to all of it through the command's own steps.
TEST_F(SelectThenExecute, WholeImageInTheEditorTakesTheAreaBack)
{
    const ImageData particleImage = test::frmMainProbe(*window).QelImageOrg().data();
    test::frmMainProbe(*window).QelImageOrg().data() = ImageData(400, 300, 8);
    select({250, 100}, {390, 290}, QDialogButtonBox::Ok);
    test::frmMainProbe(*window).QelImageOrg().data() = particleImage;
    window->cmdExecute_Click();
    // An area without image pixels is no error: the run still writes its report, with 0
    // detections. It also proves the starting point for the step that follows.
    ASSERT_TRUE(report().contains(QStringLiteral("Detection number : 0\r\n")))
        << report().toStdString();

    // Driven directly because select would drag, while this step presses a button instead. The
    // readout is checked first, before the button changes the area it describes.
    test::driveModalWindow<RegionDialog>(
        [&] { QTest::mouseClick(window->ui.cmdExeRegion, Qt::LeftButton); },
        [](RegionDialog& dialog) {
            EXPECT_EQ(dialog.readout(),
                QStringLiteral("The area (250, 100)\u2013(390, 290) lies outside this 200 "
                               "\u00d7 60 image"));
            QTest::mouseClick(dialog.wholeImageButton(), Qt::LeftButton);
            clickButton(dialog, QDialogButtonBox::Ok);
        });
    // The four equal values pass the sorting of corners unchanged, so the window is back at its
    // area from before any selection and the next run finds all six particles again.
    EXPECT_EQ(storedArea(*window), "rect -1 -1 -1 -1");
    window->cmdExecute_Click();
    EXPECT_TRUE(report().contains(QStringLiteral("Detection number : 6\r\n")))
        << report().toStdString();
}

} // namespace
} // namespace qel::test
