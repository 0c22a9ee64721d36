/*
 * Drives frmFileSave without a modal loop: the tests work its controls directly and then read the
 * stored result, the recorded messages and whether the window is still loaded. A table of cases
 * covers how a typed or clicked name, the open folder and the default extension are joined into a
 * path, and how cancelling, closing or a failing drive ends. Separate tests cover what lasts from
 * one showing to the next, the layout, the tab order and the keys. Asking for the pattern, the
 * controls or the window loads the window, and OK, Cancel or closing unloads it, so control
 * references hold for one showing only.
 */
#include "dialogs/frmFileSave.h"

#include "DialogFixture.h"

#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"
#include "dialogs/PathDialogWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace qel {
namespace {

using test::click;
using test::FileDialogFixture;
using test::ShownMessage;

// Compared as a whole with what was recorded, so a change in the text, the icon or the title fails
// the row.
const ShownMessage noFileName {
    QStringLiteral("Please input a file name."), MessageIcon::Exclamation, QStringLiteral("Error")};

// One row of the table: what is set up, what the operator does, and the three outcomes checked
// afterwards. The defaults differ on purpose between null and empty, for the extension and for the
// result.
struct SaveCase {
    const char* name;
    const char16_t* defaultExtension; // null: never set
    // What the operator does in the open window.
    std::function<void(const frmFileSave::Controls&, const FileDialogFixture&)> act;
    const char16_t* result; // relative to the tree; null: the empty string
    // The exact messages in the order shown; an empty list means that none may appear.
    std::vector<ShownMessage> messages;
    // True where the action leaves the window loaded, as after a refused name or a drive that is
    // not ready.
    bool staysOpen;
};

// GoogleTest finds this by argument type and prints the row's name in a failure, instead of the
// raw bytes of the struct.
void PrintTo(const SaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class FileSaveCases : public FileDialogFixture, public ::testing::WithParamInterface<SaveCase> { };

// Builds a new dialog for the row, sets it up, lets the row act and only then checks. The pattern
// is set first, so the file list the action sees holds bitmap files only.
TEST_P(FileSaveCases, GiveTheirResult)
{
    const SaveCase& row = GetParam();
    frmFileSave dialog(messages, platform());
    dialog.strPattern(QStringLiteral("*.bmp"));
    // Null skips the setter altogether, which keeps "never set" apart from "set to an empty
    // string". Both are in the table and both give "image.".
    if (row.defaultExtension)
        dialog.strDefaultExtension(QString::fromUtf16(row.defaultExtension));
    row.act(dialog.controls(), *this);

    // Results in the table are relative because the tree lies in a temporary folder; at() makes
    // them absolute. A null result must not go through it, or the empty string would turn into a
    // path.
    EXPECT_EQ(dialog.strFilePath(), row.result ? at(row.result) : QString());
    EXPECT_EQ(messages.shown, row.messages);
    EXPECT_EQ(dialog.isLoaded(), row.staysOpen);
}

// Types a name into the empty text box and presses OK.
auto typeAndOk(const char16_t* name)
{
    // Captures the pointer and not the text. That holds because the table passes string literals,
    // which live as long as the program.
    return [name](const frmFileSave::Controls& c, const FileDialogFixture&) {
        QTest::keyClicks(c.txtFilename, QString::fromUtf16(name));
        click(c.cmdOK);
    };
}

// The name is joined to the open folder first, and the dot is looked for in the whole path. So
// "image" in a/app gets ".bmp", while "image" in a/app/data.old stays as it is because of the dot
// in the folder's name.
const SaveCase saveCases[] = {
    {"NameWithoutDotGetsTheDefaultExtension", u"bmp", typeAndOk(u"image"), u"a/app/image.bmp", {},
        false},
    {"NameWithAnExtensionIsTakenUnchanged", u"bmp", typeAndOk(u"image.png"), u"a/app/image.png", {},
        false},
    {"NameEndingInADotIsTakenUnchanged", u"bmp", typeAndOk(u"image."), u"a/app/image.", {}, false},
    {"DotInAFolderNameCountsAsAnExtension", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture& f) {
            // A failed ASSERT in a lambda leaves the lambda only. The checks in the test body
            // still run and then fail as well, since OK was not pressed.
            ASSERT_TRUE(c.dirFile->setPath(f.at(u"a/app/data.old")));
            QTest::keyClicks(c.txtFilename, QStringLiteral("image"));
            click(c.cmdOK);
        },
        u"a/app/data.old/image", {}, false},
    {"ExtensionNeverSetGivesALoneDot", nullptr, typeAndOk(u"image"), u"a/app/image.", {}, false},
    {"EmptyExtensionGivesALoneDot", u"", typeAndOk(u"image"), u"a/app/image.", {}, false},
    {"BlanksAreAName", u"bmp", typeAndOk(u"  "), u"a/app/  .bmp", {}, false},
    {"TypedSeparatorsAreJoinedUnaltered", u"bmp", typeAndOk(u"sub/new"), u"a/app/sub/new.bmp", {},
        false},
    {"NoSecondSeparatorAfterARootFolder", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture& f) {
            // The folder b is a volume root, whose path already ends in "/". Joining with another
            // one would give "b//image.bmp".
            ASSERT_TRUE(c.dirFile->setPath(f.at(u"b")));
            QTest::keyClicks(c.txtFilename, QStringLiteral("image"));
            click(c.cmdOK);
        },
        u"b/image.bmp", {}, false},
    {"EmptyNameIsRefused", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture&) { click(c.cmdOK); }, nullptr,
        {noFileName}, true},
    {"ClickCopiesTheBareNameReplacingTheTypedOne", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture&) {
            QTest::keyClicks(c.txtFilename, QStringLiteral("typed"));
            // Selecting from code counts as a click on the file, so its name replaces "typed" and
            // is not added to it. The case of "two.BMP" is kept as on disk.
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("two.BMP")));
            EXPECT_EQ(c.txtFilename->text(), QStringLiteral("two.BMP"));
            click(c.cmdOK);
        },
        u"a/app/two.BMP", {}, false},
    {"NameIsKeptWhenAnotherFolderIsOpened", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture& f) {
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("one.bmp")));
            ASSERT_TRUE(c.dirFile->setPath(f.at(u"a/app/sub")));
            // Opening the folder refills the file list and drops the selection. The name survives
            // in the text box alone, and OK joins it to the new folder: one.bmp in a/app becomes
            // a/app/sub/one.bmp.
            EXPECT_FALSE(c.filFile->hasSelection());
            click(c.cmdOK);
        },
        u"a/app/sub/one.bmp", {}, false},
    {"OpenFolderCountsNotTheHighlightedOne", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture&) {
            // Making an item current moves the highlight but does not open the folder, so the path
            // stays a/app and the root is not used for the result.
            c.dirFile->setCurrentItem(c.dirFile->topLevelItem(0)); // highlight the root only
            QTest::keyClicks(c.txtFilename, QStringLiteral("image"));
            click(c.cmdOK);
        },
        u"a/app/image.bmp", {}, false},
    {"CancelGivesNothingWhateverTheTextBoxHolds", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture&) {
            QTest::keyClicks(c.txtFilename, QStringLiteral("image"));
            click(c.cmdCancel);
        },
        nullptr, {}, false},
    {"CloseBoxGivesNothing", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture&) {
            QTest::keyClicks(c.txtFilename, QStringLiteral("image"));
            // Goes through the window's own closing and not through a button, and must give the
            // same empty result as Cancel.
            c.cmdOK->window()->close();
        },
        nullptr, {}, false},
    {"DriveNotReadyIsReportedAndTheDialogStaysOpen", u"bmp",
        [](const frmFileSave::Controls& c, const FileDialogFixture&) {
            // Entry 2 is the volume that is not ready. Choosing it is enough to raise the message;
            // OK is not pressed.
            c.drvFile->setCurrentIndex(2);
        },
        nullptr, {test::driveNotReady}, true},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Save, FileSaveCases, ::testing::ValuesIn(saveCases),
    [](const auto& info) { return std::string(info.param.name); });

using FileSave = FileDialogFixture;

// Shows one dialog object twice. The pattern, the extension and the last result belong to the
// object, while the typed name and the open folder belong to the window and are gone with it.
TEST_F(FileSave, StoredValuesSurviveTheWindowAndEveryShowingStartsAfresh)
{
    frmFileSave dialog(messages, platform());
    dialog.strDefaultExtension(QStringLiteral("bmp"));
    EXPECT_FALSE(dialog.isLoaded()); // the default extension touches no control
    dialog.strPattern(QStringLiteral("*.bmp"));
    ASSERT_TRUE(dialog.isLoaded());
    {
        // The block ends the life of this reference together with the window that OK closes; the
        // controls must be fetched again for the next showing.
        const frmFileSave::Controls& c = dialog.controls();
        EXPECT_EQ(c.dirFile->path(), applicationFolder());
        EXPECT_EQ(c.filFile->fileNames(), (QStringList {u"one.bmp"_qs, u"two.BMP"_qs}));
        ASSERT_TRUE(c.dirFile->setPath(at(u"a/app/sub")));
        QTest::keyClicks(c.txtFilename, QStringLiteral("first"));
        click(c.cmdOK);
    }
    EXPECT_EQ(dialog.strFilePath(), at(u"a/app/sub/first.bmp"));
    EXPECT_FALSE(dialog.isLoaded());

    // Asking for the controls loads a new window. It starts in the application folder, not in
    // a/app/sub where the first showing ended.
    const frmFileSave::Controls& again = dialog.controls();
    EXPECT_EQ(again.txtFilename->text(), QString());
    EXPECT_EQ(again.dirFile->path(), applicationFolder());
    EXPECT_EQ(again.filFile->pattern(), QStringLiteral("*.bmp"));
    QTest::keyClicks(again.txtFilename, QStringLiteral("second"));
    click(again.cmdOK);
    // The extension was set once, before the first showing, and still applies: "second" becomes
    // second.bmp.
    EXPECT_EQ(dialog.strFilePath(), at(u"a/app/second.bmp"));
}

TEST_F(FileSave, DriveNotReadyGoesBackToTheEarlierDriveAtItsRootAndKeepsTheName)
{
    frmFileSave dialog(messages, platform());
    const frmFileSave::Controls& c = dialog.controls();
    QTest::keyClicks(c.txtFilename, QStringLiteral("kept"));
    c.drvFile->setCurrentIndex(2);
    EXPECT_EQ(messages.shown, std::vector<ShownMessage> {test::driveNotReady});
    // The drive list returns to the earlier volume, but the folder does not return to a/app: all
    // three lists end at the root a/.
    EXPECT_EQ(c.drvFile->rootPath(), at(u"a/"));
    EXPECT_EQ(c.dirFile->path(), at(u"a/"));
    EXPECT_EQ(c.filFile->path(), at(u"a/"));
    EXPECT_EQ(c.txtFilename->text(), QStringLiteral("kept"));
}

TEST_F(FileSave, EveryClickOnAFileCopiesItsNameEvenWhenItIsAlreadySelected)
{
    frmFileSave dialog(messages, platform());
    dialog.strPattern(QStringLiteral("*.bmp"));
    const frmFileSave::Controls& c = dialog.controls();
    // Real mouse clicks need a laid-out window, so it is shown and awaited before the item's
    // rectangle is read.
    dialog.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.window()));
    const QPoint one = c.filFile->visualItemRect(c.filFile->item(0)).center();

    QTest::mouseClick(c.filFile->viewport(), Qt::LeftButton, {}, one);
    ASSERT_EQ(c.txtFilename->text(), QStringLiteral("one.bmp"));
    // Makes the text differ from the selected file, so that the second click has something to
    // replace. The selection does not change then, and copying on a change of selection alone
    // would leave "edited".
    c.txtFilename->setText(QStringLiteral("edited"));
    QTest::mouseClick(c.filFile->viewport(), Qt::LeftButton, {}, one);
    EXPECT_EQ(c.txtFilename->text(), QStringLiteral("one.bmp"));
    dialog.cmdCancel_Click();
}

TEST_F(FileSave, WindowControlsAndTabOrderAreAsDrawn)
{
    frmFileSave dialog(messages, platform());
    const frmFileSave::Controls& c = dialog.controls();
    PathDialogWindow* window = dialog.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Save file"));
    // The drawing has 15 units to a pixel, so the window is 468 by 234 pixels.
    EXPECT_EQ(window->size(), QSize(7020 / 15, 3510 / 15));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_NE(window->minimumSize(), window->maximumSize());

    // Enlarged before the placement is checked, so controls that moved or stretched with the
    // window would be found out.
    window->resize(900, 700);
    test::expectPlacedAsDrawn({
        {"Label2", c.Label2, {120, 120, 735, 255}, u"Drive"_qs},
        {"drvFile", c.drvFile, {120, 360, 3375, 315}, {}},
        {"Label3", c.Label3, {120, 840, 735, 195}, u"Folder"_qs},
        {"dirFile", c.dirFile, {120, 1080, 3375, 1890}, {}},
        {"Label1", c.Label1, {3600, 120, 1335, 255}, u"Save file"_qs},
        {"txtFilename", c.txtFilename, {3600, 360, 3375, 330}, {}},
        {"filFile", c.filFile, {3600, 1080, 3375, 1845}, {}},
        {"cmdOK", c.cmdOK, {3840, 3060, 1455, 375}, u"OK"_qs},
        {"cmdCancel", c.cmdCancel, {5400, 3060, 1455, 375}, u"Cancel"_qs},
    });

    // The order starts at Cancel, which therefore has the focus first, and leaves out the labels.
    EXPECT_EQ(test::tabOrderFrom(c.cmdCancel),
        (QList<QWidget*> {c.cmdCancel, c.cmdOK, c.filFile, c.dirFile, c.drvFile, c.txtFilename}));
    EXPECT_EQ(c.txtFilename->accessibleName(), QStringLiteral("Save file"));
}

// In a plain QDialog Enter presses the default button and Escape rejects. Here neither may close
// the window, set a result, change the text or raise a message.
TEST_F(FileSave, EnterAndEscapeTriggerNothing)
{
    frmFileSave dialog(messages, platform());
    const frmFileSave::Controls& c = dialog.controls();
    QTest::keyClicks(c.txtFilename, QStringLiteral("image"));
    test::pressEnterAndEscapeOn({c.txtFilename, c.cmdOK, c.cmdCancel});
    EXPECT_TRUE(dialog.isLoaded());
    EXPECT_EQ(dialog.strFilePath(), QString());
    EXPECT_EQ(c.txtFilename->text(), QStringLiteral("image"));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace qel
