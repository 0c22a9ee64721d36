// The file dialogs shown for real, modally, and driven from a timer as an operator would.

#include "dialogs/frmFileLoad.h"
#include "dialogs/frmFileSave.h"

#include "DialogFixture.h"
#include "tests/support/ModalWindowDriver.h"

#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"
#include "dialogs/PathDialogWindow.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace qel {
namespace {

using test::anyWindowShown;
using test::driveModalWindow;

// Adds real message boxes to the dialog fixture. A modal call does not return until its window
// closes, so the tests hand over two functions: one opens the window, the other runs while it is
// up and must see to it that it closes.
class ModalDialogs : public test::FileDialogFixture {
public:
    // Used in place of the recording one from the fixture, so that messages appear as windows that
    // have to be answered.
    MessageBoxOperator realMessages;

    // Checks the message box that is up, then presses its OK.
    static void answerMessage(
        QMessageBox& box, const QString& text, const QString& title, QMessageBox::Icon icon)
    {
        EXPECT_EQ(box.text(), text);
        EXPECT_EQ(box.windowTitle(), title);
        EXPECT_EQ(box.icon(), icon);
        // Pressed last, since it closes the box and lets the code that raised the message go on.
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    }
};

TEST_F(ModalDialogs, LoadPicksAFileWithTheMouseAndClosesItsWindow)
{
    frmFileLoad dialog(realMessages, platform());
    dialog.strPattern(QStringLiteral("*.bmp"));
    // Turns null when the window is destroyed, so the check after closing does not touch a dead
    // object.
    QPointer<PathDialogWindow> window = dialog.window();
    driveModalWindow([&] { dialog.showModal(); },
        [&](QWidget& modal) {
            // The window fetched before showing is the one that comes up; showing does not create
            // a second one.
            ASSERT_EQ(&modal, window.data());
            const frmFileLoad::Controls& c = dialog.controls();
            EXPECT_EQ(modal.focusWidget(), c.drvFile);
            // Item 1 is the second bitmap in sorted order, after one.bmp.
            QTest::mouseClick(c.filFile->viewport(), Qt::LeftButton, {},
                c.filFile->visualItemRect(c.filFile->item(1)).center());
            EXPECT_EQ(c.filFile->fileName(), QStringLiteral("two.BMP"));
            QTest::mouseClick(c.cmdOK, Qt::LeftButton);
        });

    EXPECT_EQ(dialog.strFilePath(), at(u"a/app/two.BMP"));
    EXPECT_TRUE(window.isNull()); // destroyed on closing
    EXPECT_FALSE(dialog.isLoaded());
    EXPECT_FALSE(anyWindowShown());
}

// Shows an ordinary window first to learn where the system puts one, and expects the dialogs in
// the same place.
TEST_F(ModalDialogs, WindowsGoWhereTheWindowSystemPutsNewWindows)
{
    QWidget plain;
    // Gives 468 by 233 pixels, about the size of the dialogs, as the place may depend on the size.
    plain.resize(7020 / 15, 3495 / 15);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const QPoint placedByTheSystem = plain.pos();
    // Hidden before the dialogs open, so that it does not influence where they are put.
    plain.hide();

    // The program sets no position: the window is not centred on the screen.
    const auto expectPlacedByTheSystem = [&](auto& dialog, const char* name) {
        // The position is read while the window is up, as closing destroys it. The window is then
        // closed at once to let the modal call return.
        driveModalWindow([&] { dialog.showModal(); },
            [placedByTheSystem, name](QWidget& modal) {
                EXPECT_EQ(modal.pos(), placedByTheSystem) << name;
                modal.close();
            });
    };
    frmFileLoad load(realMessages, platform());
    expectPlacedByTheSystem(load, "load");
    frmFileSave save(realMessages, platform());
    expectPlacedByTheSystem(save, "save");
}

TEST_F(ModalDialogs, LoadOkWithoutAFileShowsTheMessageAndStaysUntilCancel)
{
    frmFileLoad dialog(realMessages, platform());
    driveModalWindow([&] { dialog.showModal(); },
        [&](QWidget& modal) {
            // A modal window inside a modal window: the click on OK does not return until the
            // message box is answered, so it needs a driver of its own within the outer one.
            driveModalWindow<QMessageBox>(
                [&] { QTest::mouseClick(dialog.controls().cmdOK, Qt::LeftButton); },
                [](QMessageBox& box) {
                    answerMessage(box, QStringLiteral("The file is not chosen."),
                        QStringLiteral("Error"), QMessageBox::Warning);
                });
            EXPECT_TRUE(modal.isVisible());
            // The refused OK left the dialog open; without this click the outer modal call would
            // not return.
            QTest::mouseClick(dialog.controls().cmdCancel, Qt::LeftButton);
        });
    EXPECT_EQ(dialog.strFilePath(), QString());
    EXPECT_FALSE(anyWindowShown());
}

TEST_F(ModalDialogs, LoadDriveNotReadyShowsCodeAndDescriptionUnderTheApplicationTitle)
{
    frmFileLoad dialog(realMessages, platform());
    driveModalWindow([&] { dialog.showModal(); },
        [&](QWidget& modal) {
            const frmFileLoad::Controls& c = dialog.controls();
            // Changing the drive raises the message before setCurrentIndex returns, so the checks
            // that follow see the lists already back at the root.
            driveModalWindow<QMessageBox>([&] { c.drvFile->setCurrentIndex(2); },
                [](QMessageBox& box) {
                    // The text is the errno value, " : " and the system's description; for a
                    // missing root folder that is ENOENT, number 2. Unlike the refusal of OK, it
                    // carries no icon.
                    answerMessage(box, QStringLiteral("2 : No such file or directory"),
                        QStringLiteral("QELSample"), QMessageBox::NoIcon);
                });
            EXPECT_EQ(c.drvFile->rootPath(), at(u"a/"));
            EXPECT_EQ(c.dirFile->path(), at(u"a/"));
            modal.close(); // the close box
        });
    EXPECT_EQ(dialog.strFilePath(), QString());
    EXPECT_FALSE(anyWindowShown());
}

TEST_F(ModalDialogs, SaveOpensOnCancelIgnoresEnterAndEscapeAndTakesTheTypedName)
{
    frmFileSave dialog(realMessages, platform());
    dialog.strPattern(QStringLiteral("*.bmp"));
    dialog.strDefaultExtension(QStringLiteral("bmp"));
    driveModalWindow([&] { dialog.showModal(); },
        [&](QWidget& modal) {
            const frmFileSave::Controls& c = dialog.controls();
            // Cancel has the focus at first, which makes the next two keys a real test: Return on
            // the focused button must not press it.
            EXPECT_EQ(modal.focusWidget(), c.cmdCancel);
            QTest::keyClick(c.cmdCancel, Qt::Key_Escape);
            QTest::keyClick(c.cmdCancel, Qt::Key_Return);
            c.txtFilename->setFocus();
            QTest::keyClicks(c.txtFilename, QStringLiteral("result"));
            QTest::keyClick(c.txtFilename, Qt::Key_Return);
            EXPECT_TRUE(modal.isVisible());
            // The result stays empty while the window is open, even with a name typed; only OK
            // stores it.
            EXPECT_EQ(dialog.strFilePath(), QString());
            QTest::mouseClick(c.cmdOK, Qt::LeftButton);
        });
    EXPECT_EQ(dialog.strFilePath(), at(u"a/app/result.bmp"));
    EXPECT_FALSE(anyWindowShown());
}

// Shows the same dialog twice. The controls are fetched inside each function because the first
// window is gone when the second one opens.
TEST_F(ModalDialogs, SaveCloseBoxGivesTheEmptyResultAfterAnEarlierOne)
{
    frmFileSave dialog(realMessages, platform());
    driveModalWindow([&] { dialog.showModal(); },
        [&](QWidget&) {
            QTest::keyClicks(dialog.controls().txtFilename, QStringLiteral("first"));
            QTest::mouseClick(dialog.controls().cmdOK, Qt::LeftButton);
        });
    // No default extension was set, so the name ends in a lone dot. The result must be there, or
    // the empty one below would prove nothing.
    ASSERT_EQ(dialog.strFilePath(), at(u"a/app/first."));

    driveModalWindow([&] { dialog.showModal(); },
        [&](QWidget& modal) {
            QTest::keyClicks(dialog.controls().txtFilename, QStringLiteral("second"));
            modal.close();
        });
    // The second showing clears the result of the first, so a caller cannot mistake the old path
    // for a new choice.
    EXPECT_EQ(dialog.strFilePath(), QString());
    EXPECT_FALSE(anyWindowShown());
}

} // namespace
} // namespace qel
