// The modal window driver itself: it drives the window that comes up, and every way a window
// can fail to be driven fails the test exactly once instead of passing or hanging.
#include "tests/support/ModalWindowDriver.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace qel {
namespace {

using test::driveModalWindow;

// Each test hands the driver one callable that shows a window and one that acts on it, then checks
// what is left: the result, the windows still visible and the failure reported.
// EXPECT_NONFATAL_FAILURE passes only when exactly one non-fatal failure containing the given text
// occurs, so both a silent pass and a second failure are caught. The actions must close the window
// they are given; the tests that break this rule pin down how the driver closes it for them. The
// short timeout keeps the cases that have to run out of time quick.
constexpr std::chrono::milliseconds shortTimeout {300};

TEST(ModalWindowDriver, DrivesTheWindowThatComesUpFromItsOwnEventLoop)
{
    QDialog dialog;
    int result = -1;
    bool inItsLoop = false;
    driveModalWindow<QDialog>([&] { result = dialog.exec(); },
        [&](QDialog& shown) {
            EXPECT_EQ(&shown, &dialog);
            // True only while the dialog's exec() is running; actions run before or after that
            // loop would leave it false.
            inItsLoop = QApplication::activeModalWidget() == &dialog;
            shown.accept();
        });
    EXPECT_TRUE(inItsLoop);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(test::anyWindowShown());
}

TEST(ModalWindowDriver, FailsWhenTheWindowIsNeverShown)
{
    bool acted = false;
    const auto nothingShown = [] {};
    const auto act = [&](QDialog&) { acted = true; };
    EXPECT_NONFATAL_FAILURE((driveModalWindow<QDialog>(nothingShown, act)),
        "no QDialog was shown: the actions on it did not run");
    EXPECT_FALSE(acted);
}

TEST(ModalWindowDriver, FailsAndClosesAnotherWindowThatComesUpInstead)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("other window"));
    bool acted = false;
    const auto showsTheBox = [&] { box.exec(); };
    const auto act = [&](QFileDialog&) { acted = true; };
    // A QMessageBox is a modal dialog too, so the driver has to match the requested type and not
    // take whatever comes up. The 300 ms in the text is shortTimeout.
    EXPECT_NONFATAL_FAILURE((driveModalWindow<QFileDialog>(showsTheBox, act, shortTimeout)),
        "no QFileDialog came up within 300 ms (closed the QMessageBox that was up instead)");
    EXPECT_FALSE(acted);
    EXPECT_FALSE(box.isVisible());
}

TEST(ModalWindowDriver, FailsAndClosesTheWindowTheActionsLeaveOpen)
{
    QDialog dialog;
    const auto showsTheDialog = [&] { dialog.exec(); };
    const auto leavesItOpen = [](QDialog&) {};
    EXPECT_NONFATAL_FAILURE((driveModalWindow<QDialog>(showsTheDialog, leavesItOpen)),
        "the actions left the QDialog open; closed it");
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalWindowDriver, FailsAndClosesAWindowTheActionsLeaveWaitingForAnAnswer)
{
    QDialog dialog;
    QMessageBox unanswered(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("nobody"));
    const auto showsTheDialog = [&] { dialog.exec(); };
    const auto opensABoxNobodyAnswers = [&](QDialog& shown) {
        // This nested exec() blocks the actions until the box closes, so accept() is reached only
        // once the driver has closed the box.
        unanswered.exec();
        shown.accept();
    };
    EXPECT_NONFATAL_FAILURE(
        (driveModalWindow<QDialog>(showsTheDialog, opensABoxNobodyAnswers, shortTimeout)),
        "the actions did not finish: closed the QMessageBox they left waiting");
    EXPECT_FALSE(test::anyWindowShown());
}

// Armed inside another window's actions, a driver waits for the next window, not the one that
// is already up.
TEST(ModalWindowDriver, NestedDriverTakesTheWindowAboveTheOneAlreadyUp)
{
    QDialog dialog;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("question"),
        QMessageBox::Ok, &dialog);
    QWidget* answered = nullptr;
    driveModalWindow<QDialog>([&] { dialog.exec(); },
        [&](QDialog& shown) {
            // QWidget matches the dialog as well as the box, so the type cannot tell them apart
            // here: only skipping the window already up leads to the box.
            driveModalWindow<QWidget>([&] { box.exec(); },
                [&](QWidget& above) {
                    answered = &above;
                    box.button(QMessageBox::Ok)->click();
                });
            shown.reject();
        });
    EXPECT_EQ(answered, &box);
}

} // namespace
} // namespace qel
