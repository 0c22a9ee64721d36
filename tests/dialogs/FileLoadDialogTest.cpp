/*
 * Drives the file load dialog through its real controls, over the small folder tree of the
 * fixture, and checks what it hands back. A table covers the ways a session can go: an action
 * works the controls, then the path, the recorded messages and the open or closed state are
 * compared. The single tests below it cover what loading sets up, what a second showing keeps, the
 * way back from a drive that is not ready, the layout and the keys. Setting the pattern brings the
 * window up, while reading the path leaves a closed one closed.
 */
#include "dialogs/frmFileLoad.h"

#include "DialogFixture.h"

#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"
#include "dialogs/PathDialogWindow.h"

#include <QPushButton>
#include <QTest>

#include <functional>

namespace qel {
namespace {

using test::click;
using test::FileDialogFixture;
using test::ShownMessage;

// Must stay above loadCases, which copies it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const ShownMessage fileNotChosen {
    QStringLiteral("The file is not chosen."), MessageIcon::Exclamation, QStringLiteral("Error")};

struct LoadCase {
    const char* name;
    // What the operator does in the open window; the dialog has the pattern "*.bmp".
    std::function<void(const frmFileLoad::Controls&, const FileDialogFixture&)> act;
    const char16_t* result; // relative to the tree; null: the empty string
    std::vector<ShownMessage> messages;
    bool staysOpen;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase; without it a failing row would be printed as raw bytes.
void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class FileLoadCases : public FileDialogFixture, public ::testing::WithParamInterface<LoadCase> { };

TEST_P(FileLoadCases, GiveTheirResult)
{
    const LoadCase& row = GetParam();
    frmFileLoad dialog(messages, platform());
    dialog.strPattern(QStringLiteral("*.bmp"));
    // A failed ASSERT inside the action leaves just that lambda, so the comparisons below still
    // run.
    row.act(dialog.controls(), *this);

    EXPECT_EQ(dialog.strFilePath(), row.result ? at(row.result) : QString());
    EXPECT_EQ(messages.shown, row.messages);
    EXPECT_EQ(dialog.isLoaded(), row.staysOpen);
}

// Each row gives the name, the action, the expected path, the expected messages and whether the
// window is still open afterwards.
const LoadCase loadCases[] = {
    {"OneSeparatorBetweenFolderAndName",
        [](const frmFileLoad::Controls& c, const FileDialogFixture&) {
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("two.BMP")));
            click(c.cmdOK);
        },
        u"a/app/two.BMP", {}, false},
    {"NoSecondSeparatorAfterARootFolder",
        [](const frmFileLoad::Controls& c, const FileDialogFixture& f) {
            // The root of a volume already ends in a separator ("a/"), so joining it with
            // "root.bmp" must not add another.
            ASSERT_TRUE(c.dirFile->setPath(f.at(u"a")));
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("root.bmp")));
            click(c.cmdOK);
        },
        u"a/root.bmp", {}, false},
    {"OkAfterOpeningAnotherFolderReportsNothingChosen",
        [](const frmFileLoad::Controls& c, const FileDialogFixture& f) {
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("one.bmp")));
            // Changing the folder drops the selection of one.bmp, so OK finds nothing chosen and
            // keeps the window open.
            ASSERT_TRUE(c.dirFile->setPath(f.at(u"a/app/sub")));
            click(c.cmdOK);
        },
        nullptr, {fileNotChosen}, true},
    {"OkWithNothingSelectedReportsNothingChosen",
        [](const frmFileLoad::Controls& c, const FileDialogFixture&) { click(c.cmdOK); }, nullptr,
        {fileNotChosen}, true},
    {"CancelAfterASelectionGivesNothing",
        [](const frmFileLoad::Controls& c, const FileDialogFixture&) {
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("one.bmp")));
            click(c.cmdCancel);
        },
        nullptr, {}, false},
    {"CloseBoxAfterASelectionGivesNothing",
        [](const frmFileLoad::Controls& c, const FileDialogFixture&) {
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("one.bmp")));
            // window() gives the top-level widget that holds the button; closing it must discard
            // the selection just as Cancel does.
            c.cmdOK->window()->close();
        },
        nullptr, {}, false},
    {"FileInAnotherDriveAfterChoosingIt",
        [](const frmFileLoad::Controls& c, const FileDialogFixture& f) {
            // The folder and file lists follow the drive, which is why other.bmp can be selected
            // without setting a folder.
            c.drvFile->setDrive(f.at(u"b"));
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("other.bmp")));
            click(c.cmdOK);
        },
        u"b/other.bmp", {}, false},
    {"DriveNotReadyIsReportedAndTheDialogStaysOpen",
        [](const frmFileLoad::Controls& c, const FileDialogFixture&) {
            // Index 2 is the third volume of the fixture, "gone", whose root folder does not
            // exist.
            c.drvFile->setCurrentIndex(2);
        },
        nullptr, {test::driveNotReady}, true},
};

INSTANTIATE_TEST_SUITE_P(Load, FileLoadCases, ::testing::ValuesIn(loadCases),
    [](const auto& info) { return std::string(info.param.name); });

using FileLoad = FileDialogFixture;

TEST_F(FileLoad, LoadHandlerOpensTheApplicationFolderWithTheStoredPattern)
{
    frmFileLoad dialog(messages, platform());
    EXPECT_FALSE(dialog.isLoaded());
    dialog.strPattern(QStringLiteral("*.bmp"));
    ASSERT_TRUE(dialog.isLoaded());
    const frmFileLoad::Controls& c = dialog.controls();
    EXPECT_EQ(c.drvFile->rootPath(), at(u"a/"));
    EXPECT_EQ(c.dirFile->path(), applicationFolder());
    EXPECT_EQ(c.filFile->path(), applicationFolder());
    // Of the four files in the folder, notes.txt fails the pattern and .hidden.bmp is left out
    // although it fits; two.BMP shows that case does not matter.
    EXPECT_EQ(c.filFile->fileNames(), (QStringList {u"one.bmp"_qs, u"two.BMP"_qs}));
    EXPECT_FALSE(c.filFile->hasSelection());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FileLoad, EveryShowingStartsAgainInTheApplicationFolderWithTheLastPattern)
{
    frmFileLoad dialog(messages, platform());
    EXPECT_EQ(dialog.controls().filFile->pattern(), QStringLiteral("*.*")); // never set
    dialog.strPattern(QStringLiteral("*.txt"));
    {
        const frmFileLoad::Controls& c = dialog.controls();
        ASSERT_TRUE(c.dirFile->setPath(at(u"b")));
        // The selection has to fail here: the list still filters by "*.txt", which hides other.bmp
        // until the pattern is changed on the list itself.
        ASSERT_FALSE(c.filFile->selectFile(QStringLiteral("other.bmp")));
        c.filFile->setPattern(QStringLiteral("*.bmp"));
        ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("other.bmp")));
        click(c.cmdOK);
    }
    ASSERT_FALSE(dialog.isLoaded());
    // The path outlives the window it was chosen in.
    EXPECT_EQ(dialog.strFilePath(), at(u"b/other.bmp")); // read without loading
    EXPECT_FALSE(dialog.isLoaded());

    const frmFileLoad::Controls& again = dialog.controls();
    EXPECT_EQ(again.drvFile->rootPath(), at(u"a/"));
    EXPECT_EQ(again.dirFile->path(), applicationFolder());
    // The "*.bmp" set directly on the list is gone; the pattern given through strPattern is the
    // one that comes back.
    EXPECT_EQ(again.filFile->pattern(), QStringLiteral("*.txt"));
    EXPECT_EQ(again.filFile->fileNames(), QStringList {u"notes.txt"_qs});
}

TEST_F(FileLoad, DriveNotReadyGoesBackToTheEarlierDriveAtItsRoot)
{
    frmFileLoad dialog(messages, platform());
    const frmFileLoad::Controls& c = dialog.controls();
    c.drvFile->setFocus();
    c.drvFile->setCurrentIndex(1); // b
    ASSERT_EQ(c.dirFile->path(), at(u"b/"));
    // From here the drive list says b while the folder list is on drive a, so the test can tell
    // which of the two decides the way back.
    ASSERT_TRUE(c.dirFile->setPath(at(u"a/app/sub"))); // a folder of drive a, shown from b

    c.drvFile->setCurrentIndex(2); // the drive that is not ready
    EXPECT_EQ(messages.shown, std::vector<ShownMessage> {test::driveNotReady});
    // The drive comes from the folder last shown, a/app/sub, and not from the earlier entry b; the
    // folder itself is not restored, the lists land on the root "a/".
    EXPECT_EQ(c.drvFile->rootPath(), at(u"a/"));
    EXPECT_EQ(c.dirFile->path(), at(u"a/"));
    EXPECT_EQ(c.filFile->path(), at(u"a/"));
    EXPECT_EQ(c.filFile->fileNames(), QStringList {u"root.bmp"_qs});
}

TEST_F(FileLoad, WindowControlsAndTabOrderAreAsDrawn)
{
    frmFileLoad dialog(messages, platform());
    const frmFileLoad::Controls& c = dialog.controls();
    PathDialogWindow* window = dialog.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Load file"));
    // At 15 twips a pixel this is 468 by 233 pixels.
    EXPECT_EQ(window->size(), QSize(7020 / 15, 3495 / 15));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_NE(window->minimumSize(), window->maximumSize()); // sizable
    EXPECT_EQ(window->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 8.25);

    window->resize(900, 700); // resizing moves nothing
    // Positions are in twips, so Label2 at 120, 120 with size 735 by 255 is expected at pixel 8, 8
    // with size 49 by 17. The lists have an empty caption because captions are compared for labels
    // and buttons alone.
    test::expectPlacedAsDrawn({
        {"Label2", c.Label2, {120, 120, 735, 255}, u"Drive"_qs},
        {"drvFile", c.drvFile, {120, 360, 3375, 315}, {}},
        {"Label3", c.Label3, {120, 840, 735, 195}, u"Folder"_qs},
        {"dirFile", c.dirFile, {120, 1080, 3375, 1890}, {}},
        {"Label1", c.Label1, {3600, 840, 735, 255}, u"File"_qs},
        {"filFile", c.filFile, {3600, 1080, 3375, 1845}, {}},
        {"cmdOK", c.cmdOK, {3960, 3060, 1455, 375}, u"OK"_qs},
        {"cmdCancel", c.cmdCancel, {5520, 3060, 1455, 375}, u"Cancel"_qs},
    });

    // The labels are missing here because they do not take the focus by Tab.
    EXPECT_EQ(test::tabOrderFrom(c.drvFile),
        (QList<QWidget*> {c.drvFile, c.dirFile, c.filFile, c.cmdOK, c.cmdCancel}));
    EXPECT_EQ(c.drvFile->accessibleName(), QStringLiteral("Drive"));
    EXPECT_EQ(c.dirFile->accessibleName(), QStringLiteral("Folder"));
    EXPECT_EQ(c.filFile->accessibleName(), QStringLiteral("File"));
}

TEST_F(FileLoad, EnterAndEscapeTriggerNothing)
{
    frmFileLoad dialog(messages, platform());
    const frmFileLoad::Controls& c = dialog.controls();
    // With a file selected, a key that pressed OK would yield a path and close the window, and one
    // that pressed Cancel would close it, so either would show in the checks below.
    ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("one.bmp")));
    test::pressEnterAndEscapeOn({c.cmdOK, c.cmdCancel, c.filFile});
    EXPECT_TRUE(dialog.isLoaded());
    EXPECT_EQ(dialog.strFilePath(), QString());
    EXPECT_TRUE(c.filFile->hasSelection());
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace qel
