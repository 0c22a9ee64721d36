// The video configuration dialog, shown modally for real and driven from timers.
#include "dialogs/frmSelectVideoConfFile.h"
#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"

#include "DialogFixture.h"
#include "FolderTree.h"
#include "tests/support/ModalWindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qel {
namespace {

using test::FolderTree;
using Controls = frmSelectVideoConfFileControls;

// The tests show the real dialog modally over a temporary folder tree, work its controls from
// inside its event loop, and check the path it leaves behind and the messages it raised. runModal
// drives the dialog window itself, while answerNextMessage arms a second driver for a message box.
// That driver must be armed before the action that raises the box, because the box blocks that
// action until it is answered. What a box showed is copied into a SeenMessage, so it can be
// checked after the box and the dialog have closed. The parameterised cases share one test body
// and differ in what the operator does.
struct SeenMessage {
    QString text;
    QMessageBox::Icon icon;
    QString title;
};

// Two volumes in a temporary tree, the first holding the default folder, and a third whose
// root folder is missing: a drive that is not ready.
class VideoConfDialog : public ::testing::Test {
public:
    // The folders on the way hold different .ini files, so a file list tells which folder it
    // shows: top.ini for the first root, x.ini for the second, y.ini for other/deep. The .txt and
    // .bmp files are there to be filtered out.
    VideoConfDialog()
    {
        tree.makeFolder(QStringLiteral("sys/ZEMP_QEL/Video_IniFiles/sub"));
        tree.makeFolder(QStringLiteral("other/deep"));
        tree.makeFiles({u"sys/ZEMP_QEL/Video_IniFiles/camera.ini",
            u"sys/ZEMP_QEL/Video_IniFiles/Second.INI", u"sys/ZEMP_QEL/Video_IniFiles/notes.txt",
            u"sys/top.ini", u"other/x.ini", u"other/deep/y.ini", u"other/deep/z.bmp"});
        // Builds the list afresh at each call. The order matters, because cases below pick drives
        // by index: 0 is sys, 1 is other and 2 is gone, which the constructor does not create.
        volumes = [this] {
            return std::vector<Volume> {tree.volume(QStringLiteral("sys")),
                tree.volume(QStringLiteral("other"), QStringLiteral("DATA")),
                tree.volume(QStringLiteral("gone"))};
        };
    }
    // Shows the dialog and runs whileOpen inside its modal loop; a window that does not show,
    // or that whileOpen leaves open, fails the test (ModalWindowDriver.h). Every message box
    // announced with answerNextMessage must have come by the time the window has closed.
    void runModal(
        frmSelectVideoConfFile& dialog, const std::function<void(const Controls&)>& whileOpen)
    {
        // showModal blocks until the window closes, so everything after this call sees the dialog
        // already closed.
        test::driveModalWindow<QDialog>([&] { dialog.showModal(); },
            [&](QDialog& window) {
                // A failing ASSERT returns from this lambda only: whileOpen is then skipped, and
                // the window still open is left to the driver to close and report.
                ASSERT_EQ(&window, dialog.window());
                ASSERT_NE(dialog.controls(), nullptr);
                whileOpen(*dialog.controls());
            });
        // Ends the drivers here and not with the fixture, which ties each announced message to
        // this showing of the dialog.
        messageAnswers.clear();
        EXPECT_EQ(dialog.window(), nullptr) << "the window is destroyed when it closes";
    }

    // Answers the next message box with OK and keeps what it showed.
    void answerNextMessage()
    {
        // The driver has to outlive this call, since the box comes up only later. Holding it by
        // pointer also keeps it at one address when the vector grows.
        messageAnswers.push_back(
            std::make_unique<test::ModalWindowDriver<QMessageBox>>([this](QMessageBox& box) {
                // The box is read before the click, because the click ends it.
                messages.push_back({box.text(), box.icon(), box.windowTitle()});
                box.button(QMessageBox::Ok)->click();
            }));
    }

    // Has no trailing separator, so callers add "/sub" themselves, and it compares equal to what
    // the folder list reports.
    QString defaultFolder() const
    {
        return tree.path(QStringLiteral("sys/ZEMP_QEL/Video_IniFiles"));
    }

    FolderTree tree;
    VolumeSource volumes;
    MessageBoxOperator messageBoxes; // the real boxes, answered through answerNextMessage
    std::vector<std::unique_ptr<test::ModalWindowDriver<QMessageBox>>> messageAnswers;
    // In the order the boxes were answered. It is not cleared between showings, so a test sees the
    // messages of its whole run.
    std::vector<SeenMessage> messages;
};

TEST_F(VideoConfDialog, WindowHasItsCaptionBorderSizeFontAndControls)
{
    frmSelectVideoConfFile dialog(messageBoxes, defaultFolder(), volumes);
    runModal(dialog, [&](const Controls& ui) {
        QDialog* window = dialog.window();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Selection Of The Video Configuration"));
        EXPECT_EQ(window->size(), QSize(538, 360)); // 8070 x 5400 twips
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed border";
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        // manhattanLength adds the horizontal and vertical distances: 5 across and 3 down still
        // passes, 5 and 4 does not.
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centred as far as the frame allows: window managers report frames late, if at all.
        EXPECT_LE((window->geometry().center() - screenCentre).manhattanLength(), 8);
        EXPECT_EQ(window->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 8.25);
        EXPECT_EQ(window->font().weight(), QFont::Normal);

        struct Placed {
            QWidget* control;
            QRect geometry; // twips / 15, rounded
        };
        // The rectangles are relative to each control's parent, so the position of the window on
        // the screen and its frame play no part.
        for (const auto& [control, geometry] : {Placed {ui.Label1, {16, 8, 401, 17}},
                 Placed {ui.Label2, {16, 32, 305, 17}}, Placed {ui.drvConfFile, {8, 64, 257, 21}},
                 Placed {ui.dirConfFile, {8, 88, 257, 216}},
                 Placed {ui.filConfFile, {272, 88, 257, 214}},
                 Placed {ui.chkNotUseCamera, {16, 320, 337, 25}},
                 Placed {ui.cmdOK, {392, 320, 137, 25}}}) {
            EXPECT_EQ(control->geometry(), geometry) << control->metaObject()->className();
            EXPECT_EQ(control->font(), window->font());
        }
        EXPECT_EQ(ui.Label1->text(),
            QStringLiteral(
                "Please select the video configuration file - V4L2/GenICam/test pattern."));
        EXPECT_EQ(ui.Label2->text(), QStringLiteral("(The capture card is not available)"));
        EXPECT_EQ(ui.chkNotUseCamera->text(),
            QStringLiteral("Camera input is not required.(Will read directly from file)"));
        EXPECT_FALSE(ui.chkNotUseCamera->isChecked());
        EXPECT_EQ(ui.cmdOK->text(), QStringLiteral("OK"));
        // A push button in a QDialog is autoDefault unless told otherwise, and Enter would then
        // click it. Both flags must be off for the EnterPressesNoButton case to hold.
        EXPECT_FALSE(ui.cmdOK->isDefault());
        EXPECT_FALSE(ui.cmdOK->autoDefault());

        // Tab order: drive, folder, file, OK, then the check box; the drive list has the focus.
        EXPECT_EQ(window->focusWidget(), ui.drvConfFile);
        std::vector<QWidget*> order;
        const std::vector<QWidget*> ours
            = {ui.drvConfFile, ui.dirConfFile, ui.filConfFile, ui.cmdOK, ui.chkNotUseCamera};
        // The focus chain is a ring through all widgets of the window, including labels and the
        // inner parts of the lists, so only the five controls of interest are kept. The loop ends
        // back at the drive list; the limit of 10 stops it if the chain circles among these
        // controls without returning there.
        QWidget* next = ui.drvConfFile;
        do {
            if (std::find(ours.begin(), ours.end(), next) != ours.end())
                order.push_back(next);
            next = next->nextInFocusChain();
        } while (next != ui.drvConfFile && order.size() < 10);
        EXPECT_EQ(order, ours);
        // Every whileOpen has to end with the window closed, or the driver reports it as left
        // open.
        window->close();
    });
}

TEST_F(VideoConfDialog, OpensInTheDefaultFolderListingOnlyIniFiles)
{
    frmSelectVideoConfFile dialog(messageBoxes, defaultFolder(), volumes);
    runModal(dialog, [&](const Controls& ui) {
        // A drive's root path keeps its trailing separator, while an ordinary folder path has
        // none.
        EXPECT_EQ(ui.drvConfFile->rootPath(), tree.path(QStringLiteral("sys/")));
        EXPECT_EQ(ui.dirConfFile->path(), defaultFolder());
        EXPECT_EQ(ui.filConfFile->path(), defaultFolder());
        // Second.INI shows that the filter ignores case, and its place shows that the sorting does
        // too: by character code 'S' (83) would come before 'c' (99).
        EXPECT_EQ(ui.filConfFile->fileNames(),
            (QStringList {QStringLiteral("camera.ini"), QStringLiteral("Second.INI")}));
        EXPECT_FALSE(ui.filConfFile->hasSelection());
        dialog.window()->close();
    });
}

TEST_F(VideoConfDialog, WithoutTheDefaultFolderOpensInTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.path(QStringLiteral("other/deep"))));
    // The parent sys/ZEMP_QEL does exist, so the checks below also show that the dialog goes to
    // the working folder and not to the nearest folder that is there.
    frmSelectVideoConfFile dialog(
        messageBoxes, tree.path(QStringLiteral("sys/ZEMP_QEL/missing")), volumes);
    runModal(dialog, [&](const Controls& ui) {
        EXPECT_EQ(ui.dirConfFile->path(), tree.path(QStringLiteral("other/deep")));
        EXPECT_EQ(ui.drvConfFile->rootPath(), tree.path(QStringLiteral("other/")));
        EXPECT_EQ(ui.filConfFile->fileNames(), QStringList {QStringLiteral("y.ini")});
        dialog.window()->close();
    });
    // Must happen while the temporary tree still exists, since the process is standing inside it
    // until then.
    QDir::setCurrent(workingFolder);
}

// One operator scenario. The expected path is a function because the cases are built before any
// fixture, when the temporary tree has no path yet.
struct OperatorCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // What the operator does in the open window; it must close it.
    std::function<void(VideoConfDialog&, frmSelectVideoConfFile&, const Controls&)> act;
    // The result path, given the tree; then the messages seen, in order.
    std::function<QString(const FolderTree&)> expected;
    // The texts only; icon and title are the same for all cases and are checked in the test body.
    // An empty list means that no message may be seen.
    std::vector<QString> messages;
};

class VideoConfDialogOperator : public VideoConfDialog,
                                public ::testing::WithParamInterface<OperatorCase> { };

const QString notChosen = QStringLiteral("The video setting file is not chosen.");

QString inDefaultFolder(const FolderTree& tree, const char16_t* name)
{
    return tree.path(QStringLiteral("sys/ZEMP_QEL/Video_IniFiles/") + QString::fromUtf16(name));
}

// Runs one case from opening to closing. The fixture itself is passed to the action so that the
// action can arm message answers and reach the tree.
TEST_P(VideoConfDialogOperator, GivesTheResultAndMessages)
{
    frmSelectVideoConfFile dialog(messageBoxes, defaultFolder(), volumes);
    // Without this earlier value, the cases that expect an empty result would pass even if the
    // dialog never touched it.
    dialog.strVideoConfFilePath(QStringLiteral("/an/earlier/result.ini"));
    runModal(dialog, [&](const Controls& ui) { GetParam().act(*this, dialog, ui); });
    EXPECT_EQ(dialog.strVideoConfFilePath(), GetParam().expected(tree));
    std::vector<QString> texts;
    // Covers the missing choice and the drive that is not ready alike; a folder that cannot be
    // opened is told differently and has its own test below.
    for (const auto& message : messages) {
        texts.push_back(message.text);
        EXPECT_EQ(message.icon, QMessageBox::Warning);
        EXPECT_EQ(message.title, QStringLiteral("Error"));
    }
    // Comparing the whole list catches a missing message, an extra one and a wrong order.
    EXPECT_EQ(texts, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoConfDialogOperator,
    ::testing::Values(
        OperatorCase {"OkWithAFile",
            [](auto&, auto&, const Controls& ui) {
                // A failing ASSERT leaves only this action, with the window still open, and the
                // driver then closes it.
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("camera.ini")));
                ui.cmdOK->click();
            },
            [](const FolderTree& tree) { return inDefaultFolder(tree, u"camera.ini"); }, {}},
        OperatorCase {"CheckedGivesEmptyEvenWithAFileSelected",
            [](auto&, auto&, const Controls& ui) {
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("camera.ini")));
                // The selection made above stays in the list, so an empty result proves that the
                // check box outranks it.
                ui.chkNotUseCamera->click();
                EXPECT_FALSE(ui.drvConfFile->isEnabled());
                EXPECT_FALSE(ui.dirConfFile->isEnabled());
                EXPECT_FALSE(ui.filConfFile->isEnabled());
                ui.cmdOK->click();
            },
            [](const FolderTree&) { return QString(); }, {}},
        OperatorCase {"CheckedAndUncheckedKeepsFolderAndSelection",
            [](auto&, auto&, const Controls& ui) {
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("Second.INI")));
                ui.chkNotUseCamera->click();
                // The second click undoes the first. The lists were only disabled in between, so
                // the chosen file must still be there for OK to return.
                ui.chkNotUseCamera->click();
                EXPECT_TRUE(ui.drvConfFile->isEnabled());
                EXPECT_TRUE(ui.dirConfFile->isEnabled());
                EXPECT_TRUE(ui.filConfFile->isEnabled());
                EXPECT_EQ(ui.filConfFile->fileName(), QStringLiteral("Second.INI"));
                ui.cmdOK->click();
            },
            [](const FolderTree& tree) { return inDefaultFolder(tree, u"Second.INI"); }, {}},
        OperatorCase {"OkWithoutAFileWarnsAndStaysOpen",
            [](VideoConfDialog& test, frmSelectVideoConfFile& dialog, const Controls& ui) {
                // Armed before the click, because click() does not return until the box has been
                // answered.
                test.answerNextMessage();
                ui.cmdOK->click();
                // The pointer is null once the window has closed, so this has to hold before the
                // window is used on the next line.
                ASSERT_NE(dialog.window(), nullptr);
                EXPECT_TRUE(dialog.window()->isVisible());
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("camera.ini")));
                ui.cmdOK->click();
            },
            [](const FolderTree& tree) { return inDefaultFolder(tree, u"camera.ini"); },
            {notChosen}},
        OperatorCase {"OkRightAfterOpeningAnotherFolderWarns",
            [](VideoConfDialog& test, frmSelectVideoConfFile& dialog, const Controls& ui) {
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("camera.ini")));
                // camera.ini was selected in the folder being left. Opening another folder must
                // drop that selection, or OK would join the old name to the new folder.
                ASSERT_TRUE(
                    ui.dirConfFile->setPath(ui.dirConfFile->path() + QStringLiteral("/sub")));
                // Checked straight after setPath with no event processing between, so the file
                // list has to follow the folder list at once.
                EXPECT_EQ(ui.filConfFile->path(), ui.dirConfFile->path());
                test.answerNextMessage();
                ui.cmdOK->click();
                dialog.window()->close();
            },
            [](const FolderTree&) { return QString(); }, {notChosen}},
        OperatorCase {"AtARootFolderNoSecondSeparator",
            [](auto&, auto&, const Controls& ui) {
                // Index 1 is the second volume. Its root path already ends in a separator, so
                // joining the file name must give other/x.ini and not other//x.ini.
                ui.drvConfFile->setDrive(ui.drvConfFile->itemText(1));
                EXPECT_EQ(ui.filConfFile->fileNames(), QStringList {QStringLiteral("x.ini")});
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("x.ini")));
                ui.cmdOK->click();
            },
            [](const FolderTree& tree) { return tree.path(QStringLiteral("other/x.ini")); }, {}},
        OperatorCase {"EnterPressesNoButton",
            [](auto&, frmSelectVideoConfFile& dialog, const Controls& ui) {
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("camera.ini")));
                // The key goes to the window itself, where QDialog would click its default button.
                // With none set, nothing is pressed and the dialog stays open despite the valid
                // selection.
                QTest::keyClick(dialog.window(), Qt::Key_Return);
                ASSERT_NE(dialog.window(), nullptr);
                EXPECT_TRUE(dialog.window()->isVisible());
                dialog.window()->close();
            },
            [](const FolderTree&) { return QString(); }, {}},
        OperatorCase {"CloseBoxGivesEmpty",
            [](auto&, frmSelectVideoConfFile& dialog, const Controls& ui) {
                // A file is selected on purpose: closing the window must discard it, since only OK
                // turns a selection into a result.
                ASSERT_TRUE(ui.filConfFile->selectFile(QStringLiteral("camera.ini")));
                dialog.window()->close();
            },
            [](const FolderTree&) { return QString(); }, {}},
        OperatorCase {"DriveNotReadyWarnsAndGoesBack",
            [](VideoConfDialog& test, frmSelectVideoConfFile& dialog, const Controls& ui) {
                // The box comes up inside setCurrentIndex, so the answer has to be armed before
                // the drive is changed.
                test.answerNextMessage();
                ui.drvConfFile->setCurrentIndex(2); // "gone"
                EXPECT_EQ(ui.drvConfFile->rootPath(), test.tree.path(QStringLiteral("sys/")));
                // Going back leads to the root of the previous drive, not to the folder that was
                // open before. That is why the list holds top.ini and not camera.ini.
                EXPECT_EQ(ui.dirConfFile->path(), test.tree.path(QStringLiteral("sys/")));
                EXPECT_EQ(ui.filConfFile->fileNames(), QStringList {QStringLiteral("top.ini")});
                dialog.window()->close();
            },
            [](const FolderTree&) { return QString(); },
            {QString::number(ENOENT) + QStringLiteral(" : No such file or directory")}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder the operator opens but that cannot be listed (here one that vanished after it was
// listed, which fails for root too) is told as the file dialogs tell it: the code and the
// system's text, no icon, the application's title; the lists stay where they were.
TEST_F(VideoConfDialog, AFolderThatCannotBeOpenedIsToldAsTheFileDialogsTellIt)
{
    frmSelectVideoConfFile dialog(messageBoxes, defaultFolder(), volumes);
    runModal(dialog, [&](const Controls& ui) {
        // The search is recursive because the entry may sit below the top level of the tree
        // widget.
        const QList<QTreeWidgetItem*> entries = ui.dirConfFile->findItems(
            QStringLiteral("sub"), Qt::MatchExactly | Qt::MatchRecursive);
        // Exactly one match is required, because the entry taken from the list below must be the
        // folder that is removed next.
        ASSERT_EQ(entries.size(), 1);
        ASSERT_TRUE(QDir(defaultFolder() + QStringLiteral("/sub")).removeRecursively());
        answerNextMessage();
        ui.dirConfFile->setCurrentItem(entries.front());
        QTest::keyClick(ui.dirConfFile, Qt::Key_Return); // opens the highlighted entry
        EXPECT_EQ(ui.dirConfFile->path(), defaultFolder());
        EXPECT_EQ(ui.filConfFile->path(), defaultFolder());
        dialog.window()->close();
    });
    // Must stop the test here when it fails, because the lines below read the first message.
    ASSERT_EQ(messages.size(), 1u) << "the failure is told once";
    EXPECT_EQ(
        messages[0].text, QString::number(ENOENT) + QStringLiteral(" : No such file or directory"));
    // Unlike the dialog's own warnings, which carry the Warning icon and the title "Error".
    EXPECT_EQ(messages[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(messages[0].title, QStringLiteral("QELSample"));
}

// The dialog talks through the operator it is given: a recorder stands in for the operator and
// sees the message that the real box would show, and no message box comes up.
TEST_F(VideoConfDialog, ItsMessagesGoToTheOperatorItIsGiven)
{
    test::MessageRecorder recorder;
    frmSelectVideoConfFile dialog(recorder, defaultFolder(), volumes);
    runModal(dialog, [&](const Controls& ui) {
        // No answer is armed: the recorder takes the message without a box, so click() returns on
        // its own.
        ui.cmdOK->click(); // no file chosen: the dialog stays open
        // A real box would now be the active modal widget in place of the dialog.
        EXPECT_EQ(QApplication::activeModalWidget(), dialog.window());
        dialog.window()->close();
    });
    EXPECT_EQ(recorder.shown,
        (std::vector<test::ShownMessage> {
            {notChosen, MessageIcon::Exclamation, QStringLiteral("Error")}}));
    EXPECT_TRUE(messages.empty()) << "no real message box was shown";
}

// Uses no fixture, as no folders or volumes are needed until the dialog is shown. The result can
// be read and written before that, while window and controls are still null.
TEST(VideoConfDialogObject, WritingTheResultStoresItWithoutAWindow)
{
    SilentOperator messages;
    frmSelectVideoConfFile dialog(messages);
    EXPECT_EQ(dialog.strVideoConfFilePath(), QString());
    dialog.strVideoConfFilePath(QStringLiteral("/some/camera.ini"));
    EXPECT_EQ(dialog.strVideoConfFilePath(), QStringLiteral("/some/camera.ini"));
    EXPECT_EQ(dialog.window(), nullptr);
    EXPECT_EQ(dialog.controls(), nullptr);
}

} // namespace
} // namespace qel
