// Where each control of the main window sits, and the order the focus takes through them.

#include "tests/app/frmMainTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// One row of the design: a control, its container (null: the window), and its place in
// twips relative to that container.
struct DesignedPlace {
    // Also becomes the test's name, so it has to be unique among the rows and made of letters,
    // digits and underscores.
    std::string name;
    // Looked up through a function because the table is built without a window, and each test
    // applies it to the controls of its own workstation.
    std::function<QWidget*(const frmMainControls&)> control;
    std::function<QWidget*(const frmMainControls&)> container;
    int left, top, width, height;
};

// GoogleTest finds this by the argument's type and prints the row's name in its messages instead
// of the raw bytes.
void PrintTo(const DesignedPlace& place, std::ostream* out)
{
    *out << place.name;
}

// Container of the controls that lie directly on the window; IsTheDesignsInPixels puts the
// station's window in place of the null.
QWidget* theWindow(const frmMainControls&)
{
    return nullptr;
}

// Builds 39 rows: 23 written out and two for each of the eight labelling orders. Places don't add
// up across containers: Frame3 is placed within Frame1, and the buttons and pictures within
// Frame3.
std::vector<DesignedPlace> designedPlaces()
{
    auto frame1 = [](const frmMainControls& ui) -> QWidget* { return ui.Frame1; };
    auto frame2 = [](const frmMainControls& ui) -> QWidget* { return ui.Frame2; };
    auto frame3 = [](const frmMainControls& ui) -> QWidget* { return ui.Frame3; };
    std::vector<DesignedPlace> rows {
        {"cmdGrab", [](auto& ui) { return ui.cmdGrab; }, theWindow, 120, 60, 1575, 495},
        {"cmdLoadImage", [](auto& ui) { return ui.cmdLoadImage; }, theWindow, 1920, 60, 1575, 495},
        {"Frame2", [](auto& ui) { return ui.Frame2; }, theWindow, 120, 660, 3375, 855},
        {"Label1", [](auto& ui) { return ui.Label1; }, frame2, 360, 360, 975, 255},
        {"txtBinLevel", [](auto& ui) { return ui.txtBinLevel; }, frame2, 1440, 300, 735, 315},
        {"cmdApplyBinLevel", [](auto& ui) { return ui.cmdApplyBinLevel; }, frame2, 2280, 300, 615,
            315},
        {"Frame1", [](auto& ui) { return ui.Frame1; }, theWindow, 120, 1560, 3375, 4215},
        {"Label2", [](auto& ui) { return ui.Label2; }, frame1, 360, 240, 1215, 495},
        {"txtDivideNum", [](auto& ui) { return ui.txtDivideNum; }, frame1, 1440, 300, 975, 315},
        {"Label3", [](auto& ui) { return ui.Label3; }, frame1, 240, 840, 1455, 255},
        {"txtMaxSize", [](auto& ui) { return ui.txtMaxSize; }, frame1, 1440, 780, 975, 315},
        {"Label4", [](auto& ui) { return ui.Label4; }, frame1, 240, 1260, 1095, 255},
        {"txtMinSize", [](auto& ui) { return ui.txtMinSize; }, frame1, 1440, 1200, 975, 315},
        {"Label5", [](auto& ui) { return ui.Label5; }, frame1, 360, 1680, 1215, 195},
        {"cboColor", [](auto& ui) { return ui.cboColor; }, frame1, 1440, 1620, 1455, 315},
        {"Frame3", [](auto& ui) { return ui.Frame3; }, frame1, 120, 2040, 3135, 1095},
        {"chkWndTouch", [](auto& ui) { return ui.chkWndTouch; }, frame1, 240, 3300, 1455, 255},
        {"cmdClear", [](auto& ui) { return ui.cmdClear; }, frame1, 120, 3600, 1455, 495},
        {"cmdExeRegion", [](auto& ui) { return ui.cmdExeRegion; }, frame1, 1800, 3600, 1455, 495},
        {"cmdExecute", [](auto& ui) { return ui.cmdExecute; }, theWindow, 120, 5880, 3375, 495},
        {"cmdSaveImage", [](auto& ui) { return ui.cmdSaveImage; }, theWindow, 1920, 6480, 1575,
            495},
        {"QelDisplayEx1", [](auto& ui) { return ui.QelDisplayEx1; }, theWindow, 3600, 60, 7935,
            7455},
        {"txtResult", [](auto& ui) { return ui.txtResult; }, theWindow, 3600, 7620, 7935, 1815},
    };
    struct Arrange {
        int left, top, width, iconLeft, iconTop;
    };
    // The position in this array is the index into both optArrange and Picture1, so the entries
    // must keep their order. The button height of 210 and the picture size of 240 by 240 are the
    // same for all and are filled in below.
    const Arrange arrange[] {
        {240, 255, 375, 480, 240},
        {945, 255, 390, 1215, 240},
        {1680, 255, 360, 1935, 240},
        {2385, 255, 300, 2610, 240},
        {240, 735, 375, 480, 720},
        {960, 735, 375, 1200, 720},
        {1695, 735, 390, 1935, 720},
        {2400, 735, 315, 2640, 720},
    };
    for (std::size_t i = 0; i < std::size(arrange); ++i) {
        const Arrange& at = arrange[i];
        // The index is captured by value, since the row is used long after the loop has ended. It
        // is also appended to the name, so the picture at index 0 is called "Picture10".
        rows.push_back({"optArrange" + std::to_string(i),
            [i](auto& ui) { return ui.optArrange[i]; }, frame3, at.left, at.top, at.width, 210});
        rows.push_back({"Picture1" + std::to_string(i), [i](auto& ui) { return ui.Picture1[i]; },
            frame3, at.iconLeft, at.iconTop, 240, 240});
    }
    return rows;
}

class frmMainDesignedPlace : public ::testing::TestWithParam<DesignedPlace> { };

// The window as created, before start-up shows it and the layout rule moves the display.
TEST_P(frmMainDesignedPlace, IsTheDesignsInPixels)
{
    RecordingWorkstation station;
    const frmMainControls& ui = station.window->ui;
    const DesignedPlace& row = GetParam();
    QWidget* control = row.control(ui);
    ASSERT_NE(control, nullptr);
    QWidget* container = row.container(ui);
    // Geometry is relative to the parent, so the right numbers under the wrong parent would still
    // put the control in the wrong place.
    EXPECT_EQ(control->parentWidget(), container ? container : station.window.get());
    // Position and size are converted separately, so a right edge is the sum of two converted
    // values, not the conversion of a sum.
    EXPECT_EQ(control->geometry(),
        QRect(pixelsOfTwips(row.left), pixelsOfTwips(row.top), pixelsOfTwips(row.width),
            pixelsOfTwips(row.height)));
}

INSTANTIATE_TEST_SUITE_P(EveryControl, frmMainDesignedPlace, ::testing::ValuesIn(designedPlaces()),
    [](const auto& info) { return info.param.name; });

// The design's table holds every control the window and its frames hold, and nothing else: a
// control made twice (one hidden under the other) or one the table leaves out would go
// unchecked by the places above.
TEST(frmMainDesignedPlaces, CoverEveryControlOfTheWindow)
{
    RecordingWorkstation station;
    const frmMainControls& ui = station.window->ui;
    // A multiset keeps a control that two rows name by mistake, and its count of 2 then fails the
    // check below. Equal sizes together with a count of 1 for each held control leave no room for
    // a row whose control none of the containers holds.
    std::multiset<const QWidget*> designed;
    for (const DesignedPlace& row : designedPlaces())
        designed.insert(row.control(ui));
    std::multiset<const QWidget*> held;
    // Direct children only, so the inner widgets of a composite control don't count. By the table
    // the window holds 8, Frame1 12, Frame2 3 and Frame3 16, which makes the 39 rows; the frames
    // count as controls of their own containers.
    for (const QWidget* container :
        {static_cast<const QWidget*>(station.window.get()), static_cast<const QWidget*>(ui.Frame1),
            static_cast<const QWidget*>(ui.Frame2), static_cast<const QWidget*>(ui.Frame3)})
        for (const QWidget* control : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            held.insert(control);
    EXPECT_EQ(held.size(), designed.size());
    for (const QWidget* control : held)
        EXPECT_EQ(designed.count(control), 1u)
            << control->metaObject()->className() << " at " << control->x() << ", " << control->y();
}

// The design's focus order; the labelling buttons come by their own tab numbers (28 to 35),
// the display last.
TEST(frmMainTabOrder, FollowsTheDesign)
{
    RecordingWorkstation station;
    const frmMainControls& ui = station.window->ui;
    const auto& opt = ui.optArrange;
    const std::vector<QWidget*> expected {ui.cmdGrab, ui.cmdLoadImage, ui.cmdSaveImage, ui.cboColor,
        ui.txtMaxSize, ui.txtMinSize, ui.chkWndTouch, ui.cmdClear, ui.cmdExeRegion, ui.txtDivideNum,
        ui.txtResult, ui.txtBinLevel, opt[3], opt[2], opt[0], opt[1], opt[7], opt[6], opt[5],
        opt[4], ui.cmdExecute, ui.cmdApplyBinLevel, ui.QelDisplayEx1};
    std::vector<QWidget*> chain;
    QWidget* window = station.window.get();
    // The focus chain is a ring, so the walk ends when it is back at the window. It also passes
    // widgets that are not in the list, such as labels; these are skipped, and only the relative
    // order of the listed ones is compared. A listed control absent from the chain leaves the
    // result too short.
    for (QWidget* next = window->nextInFocusChain(); next != window;
         next = next->nextInFocusChain())
        if (std::find(expected.begin(), expected.end(), next) != expected.end())
            chain.push_back(next);
    EXPECT_EQ(chain, expected);
}

// Complements the test above, whose walk skips these widgets without looking at their focus
// policy.
TEST(frmMainTabOrder, LabelsFramesAndPicturesTakeNoFocus)
{
    RecordingWorkstation station;
    const frmMainControls& ui = station.window->ui;
    std::vector<QWidget*> neverFocused {
        ui.Frame1, ui.Frame2, ui.Frame3, ui.Label1, ui.Label2, ui.Label3, ui.Label4, ui.Label5};
    neverFocused.insert(neverFocused.end(), ui.Picture1.begin(), ui.Picture1.end());
    for (QWidget* control : neverFocused)
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << control->metaObject()->className();
}

// Tab through the ready window: the disabled Grab is passed over, and the labelling group is
// one stop, at its selected button.
TEST(frmMainTabOrder, TabKeyWalksTheReadyWindow)
{
    StartedWorkstation station;
    const frmMainControls& ui = station.ui();
    // Until the window is active there may be no focus widget, and the key clicks below would have
    // no receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.window.get()));
    EXPECT_EQ(QApplication::focusWidget(), ui.cmdLoadImage);

    // The 23 controls of the full order shrink to 14 stops: the disabled Grab, seven unselected
    // buttons and the display drop out. The walk starts at Load, so Load comes last, when the ring
    // closes. The group's stop is button 0, the selected one, although button 3 comes first in the
    // chain.
    const std::vector<QWidget*> expected {ui.cmdSaveImage, ui.cboColor, ui.txtMaxSize,
        ui.txtMinSize, ui.chkWndTouch, ui.cmdClear, ui.cmdExeRegion, ui.txtDivideNum, ui.txtResult,
        ui.txtBinLevel, ui.optArrange[0], ui.cmdExecute, ui.cmdApplyBinLevel, ui.cmdLoadImage};
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each key goes to wherever the last one led, so one wrong stop usually shifts those after
        // it too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);

    // The arrow keys select another order, and the group's stop moves to it, both ways round.
    ui.optArrange[0]->setFocus();
    // Right moves from button 0 to button 1 and has to check it as well as focus it; otherwise
    // selected stays null and the test ends at the assertion.
    QTest::keyClick(ui.optArrange[0], Qt::Key_Right);
    ui.txtBinLevel->setFocus();
    QTest::keyClick(ui.txtBinLevel, Qt::Key_Tab);
    const QRadioButton* selected = ui.optArrange[1]->isChecked() ? ui.optArrange[1] : nullptr;
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), selected);
    // Buttons 7, 6, 5 and 4 follow button 1 in the chain, yet Tab must go straight on to Execute.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui.cmdExecute);
    // Going back, the nearest button in the chain is 4, but the stop has to be the selected one
    // again.
    QTest::keyClick(ui.cmdExecute, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), selected);
    // Buttons 0, 2 and 3 lie between here and the threshold box and must be passed over.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), ui.txtBinLevel);
}

} // namespace
} // namespace qel::test
