/*
 * Tests the three list controls of the file dialogs one by one, against a temporary tree and
 * volumes rooted in it. The drive list maps a path to the volume holding it, the folder list shows
 * the way from the volume root to the open folder, and the file list shows the files matching a
 * pattern. Signal spies count notifications, because the dialogs chain the lists through them and
 * a missing or extra one would matter. The counts in a test run on from step to step, so the order
 * of its steps is part of the check. Two tests use the real file system instead of the tree.
 */
#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"

#include "FolderTree.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qel {
namespace {

using test::FolderTree;

// Three volumes rooted in a temporary tree; "gone" has no root folder: a drive not ready.
class ListControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mixed case and the dot name are there for the folder test: they show the sorting and
        // the leaving out of hidden folders.
        tree.makeFolder(QStringLiteral("a/sub/deeper"));
        tree.makeFolder(QStringLiteral("a/Beta"));
        tree.makeFolder(QStringLiteral("a/alpha"));
        tree.makeFolder(QStringLiteral("a/.hidden"));
        tree.makeFolder(QStringLiteral("b"));
        // A function and not a fixed list, so the lists ask for the volumes when they need them.
        // It captures the fixture, which outlives the lists created in the test bodies.
        volumes = [this] {
            return std::vector<Volume> {tree.volume(QStringLiteral("a"), QStringLiteral("DATA")),
                tree.volume(QStringLiteral("b")), tree.volume(QStringLiteral("gone"))};
        };
    }

    FolderTree tree;
    VolumeSource volumes;
};

// A path deep in a volume selects that volume. The value is the root path, two spaces and the
// label in brackets, so code can still read the root from its beginning.
TEST_F(ListControls, DriveValueBeginsWithRootPathAndLabelFollows)
{
    DriveList drives(volumes);
    ASSERT_EQ(drives.count(), 3);
    drives.setDrive(tree.path(QStringLiteral("a/sub")));
    EXPECT_EQ(drives.rootPath(), tree.path(QStringLiteral("a/")));
    EXPECT_EQ(drives.drive(), tree.path(QStringLiteral("a/")) + QStringLiteral("  [DATA]"));
}

TEST_F(ListControls, DriveNotifiesOnEveryChangeFromCodeOrKeysButNotOnSameDrive)
{
    DriveList drives(volumes);
    drives.setDrive(tree.path(QStringLiteral("a")));
    // Attached after the first setDrive, so that the starting choice is not counted.
    QSignalSpy changes(&drives, &DriveList::driveChanged);

    // Still inside volume a, so the choice does not change and nothing is sent.
    drives.setDrive(tree.path(QStringLiteral("a/sub/deeper"))); // same volume
    EXPECT_EQ(changes.count(), 0);

    drives.setDrive(tree.path(QStringLiteral("b")));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), tree.path(QStringLiteral("b/")));

    // The value is taken back as a drive although it carries the label: "a/  [DATA]" finds volume
    // a again.
    drives.setDrive(drives.itemText(0)); // a value, label and all
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(drives.rootPath(), tree.path(QStringLiteral("a/")));

    drives.setFocus();
    // Moves from entry 0 to entry 1, volume b, and notifies just as a change from code does.
    QTest::keyClick(&drives, Qt::Key_Down);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(drives.rootPath(), tree.path(QStringLiteral("b/")));
}

// A path outside the volumes is neither an error nor a change: the earlier drive stays and no
// signal is sent.
TEST_F(ListControls, DriveIgnoresPathsNoVolumeHolds)
{
    DriveList drives(volumes);
    drives.setDrive(tree.path(QStringLiteral("b")));
    QSignalSpy changes(&drives, &DriveList::driveChanged);
    drives.setDrive(QStringLiteral("/surely/not/in/the/tree"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(drives.rootPath(), tree.path(QStringLiteral("b/")));
}

// Runs against the volumes of the machine itself, so it checks rules that hold on any Linux system
// and no exact list.
TEST(MountedVolumes, RootComesFirstAndEveryRootEndsInSeparator)
{
    const std::vector<Volume> volumes = mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().rootPath, QStringLiteral("/"));
    for (const Volume& volume : volumes) {
        // The closing separator is what lets a root be joined with a name or compared as a prefix
        // without "/data" also matching "/database".
        EXPECT_TRUE(volume.rootPath.endsWith(u'/')) << volume.rootPath.toStdString();
        EXPECT_FALSE(volume.rootPath.startsWith(QStringLiteral("/proc")));
        EXPECT_FALSE(volume.rootPath.startsWith(QStringLiteral("/sys/")));
    }
}

TEST_F(ListControls, FolderShowsAncestorsFromVolumeRootThenSortedVisibleSubfolders)
{
    FolderList folders(volumes);
    ASSERT_TRUE(folders.setPath(tree.path(QStringLiteral("a"))));
    EXPECT_EQ(folders.path(), tree.path(QStringLiteral("a/"))); // a root keeps its separator
    ASSERT_EQ(folders.topLevelItemCount(), 1);
    const QTreeWidgetItem* root = folders.topLevelItem(0);
    EXPECT_EQ(root->text(0), tree.path(QStringLiteral("a/")));
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    // Sorted without regard to case: by character code "Beta" would come before "alpha". The
    // folder ".hidden" is missing.
    EXPECT_EQ(children,
        (QStringList {QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("sub")}));

    ASSERT_TRUE(folders.setPath(tree.path(QStringLiteral("a/sub/"))));
    EXPECT_EQ(folders.path(), tree.path(QStringLiteral("a/sub"))); // any other folder: none
    // The first child is "sub" although "alpha" sorts before it, because below the root only the
    // way to the open folder is shown, not its siblings.
    const QTreeWidgetItem* sub = folders.topLevelItem(0)->child(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->text(0), QStringLiteral("sub"));
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(sub->child(0)->text(0), QStringLiteral("deeper"));
    // The open folder is the current item, so moving by keys starts from it.
    EXPECT_EQ(folders.currentItem(), sub);
}

// Highlighting and opening are two steps: arrow keys and single clicks move the highlight, Enter
// and a double click change the path and notify.
TEST_F(ListControls, FolderOpensByEnterAndDoubleClickAndNotifies)
{
    FolderList folders(volumes);
    ASSERT_TRUE(folders.setPath(tree.path(QStringLiteral("a/sub"))));
    QSignalSpy changes(&folders, &FolderList::pathChanged);
    folders.resize(300, 300);
    folders.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&folders));
    folders.setFocus();

    QTest::keyClick(&folders, Qt::Key_Down); // highlights "deeper": the path stays
    EXPECT_EQ(folders.highlightedPath(), tree.path(QStringLiteral("a/sub/deeper")));
    EXPECT_EQ(folders.path(), tree.path(QStringLiteral("a/sub")));
    EXPECT_EQ(changes.count(), 0);

    QTest::keyClick(&folders, Qt::Key_Return);
    EXPECT_EQ(folders.path(), tree.path(QStringLiteral("a/sub/deeper")));
    ASSERT_EQ(changes.count(), 1);

    QTreeWidgetItem* rootItem = folders.topLevelItem(0);
    const QRect rect = folders.visualItemRect(rootItem);
    // The single click highlights the root without opening it. The count goes from 1 to 2, so
    // click and double click together give one notification.
    QTest::mouseClick(folders.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(folders.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(folders.path(), tree.path(QStringLiteral("a/")));
    EXPECT_EQ(changes.count(), 2);
}

// A failed setPath must leave the control as it was, since the dialogs rely on the old path after
// a drive error. The reason comes back as an errno value with its system text.
TEST_F(ListControls, FolderThatCannotBeListedFailsWithErrnoAndKeepsItsPath)
{
    FolderList folders(volumes);
    ASSERT_TRUE(folders.setPath(tree.path(QStringLiteral("b"))));
    QSignalSpy changes(&folders, &FolderList::pathChanged);
    PlatformError error;
    EXPECT_FALSE(folders.setPath(tree.path(QStringLiteral("gone/")), &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.description, QStringLiteral("No such file or directory"));
    EXPECT_EQ(folders.path(), tree.path(QStringLiteral("b/")));
    EXPECT_EQ(changes.count(), 0);

    // Setting the path it has re-reads it without a notification.
    tree.makeFolder(QStringLiteral("b/new"));
    // The new folder appears in the tree, which shows that the same path is read again and not
    // skipped as unchanged.
    EXPECT_TRUE(folders.setPath(tree.path(QStringLiteral("b"))));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(folders.topLevelItem(0)->childCount(), 1);
}

// The tree also holds a folder and a hidden file whose names match "*.bmp"; neither may be listed
// under any pattern.
TEST_F(ListControls, FileListMatchesPatternIgnoringCaseSortedWithoutHiddenFiles)
{
    tree.makeFiles({u"b/zeta.BMP", u"b/Alpha.bmp", u"b/beta.bmp", u"b/.secret.bmp", u"b/notes.txt",
        u"b/README"});
    tree.makeFolder(QStringLiteral("b/folder.bmp"));
    FileList files;
    ASSERT_TRUE(files.setPath(tree.path(QStringLiteral("b"))));

    struct Row {
        const char16_t* pattern;
        QStringList expected;
    };
    // "*.*" takes every visible file, even README, which has no dot. A semicolon separates
    // alternatives, so "*.txt;readme" gives two files, and "?" stands for one character, so
    // "?eta.bmp" finds beta and zeta but not Alpha.
    const Row rows[] = {
        {u"*.*", {u"Alpha.bmp"_qs, u"beta.bmp"_qs, u"notes.txt"_qs, u"README"_qs, u"zeta.BMP"_qs}},
        {u"*.bmp", {u"Alpha.bmp"_qs, u"beta.bmp"_qs, u"zeta.BMP"_qs}},
        {u"*.txt;readme", {u"notes.txt"_qs, u"README"_qs}},
        {u"?eta.bmp", {u"beta.bmp"_qs, u"zeta.BMP"_qs}},
        {u"*.ini", {}},
    };
    for (const Row& row : rows) {
        // Setting the pattern refills the list by itself; the path is not set again between the
        // rows.
        files.setPattern(QString::fromUtf16(row.pattern));
        EXPECT_EQ(files.fileNames(), row.expected) << QString::fromUtf16(row.pattern).toStdString();
    }
}

// The click count goes 1, 2 for two mouse clicks on one file, 3 for the arrow key and 5 after two
// selections from code. Refills in between add nothing.
TEST_F(ListControls, FileListRefillLeavesNothingSelectedAndClickNotifies)
{
    tree.makeFiles({u"b/one.bmp", u"b/two.bmp", u"a/three.bmp"});
    FileList files;
    ASSERT_TRUE(files.setPath(tree.path(QStringLiteral("b"))));
    files.setPattern(QStringLiteral("*.bmp"));
    QSignalSpy clicks(&files, &FileList::fileClicked);
    files.resize(300, 300);
    files.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&files));

    const QRect second = files.visualItemRect(files.item(1));
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), QStringLiteral("two.bmp"));
    EXPECT_TRUE(files.hasSelection());
    EXPECT_EQ(files.fileName(), QStringLiteral("two.bmp"));

    // A click on the file already selected changes no selection, but is a click all the same.
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1).at(0).toString(), QStringLiteral("two.bmp"));

    files.setFocus();
    // Moving the selection with a key notifies like a click, which brings the count to 3.
    QTest::keyClick(&files, Qt::Key_Up);
    EXPECT_EQ(files.fileName(), QStringLiteral("one.bmp"));
    EXPECT_EQ(clicks.count(), 3);

    // The same pattern again still refills the list, and the selection is lost with the old items.
    files.setPattern(QStringLiteral("*.bmp"));
    EXPECT_FALSE(files.hasSelection());
    EXPECT_EQ(files.fileName(), QString());
    ASSERT_TRUE(files.selectFile(QStringLiteral("one.bmp")));
    ASSERT_TRUE(files.selectFile(QStringLiteral("one.bmp"))); // clicked again
    EXPECT_EQ(clicks.count(), 5);
    ASSERT_TRUE(files.setPath(tree.path(QStringLiteral("a/"))));
    EXPECT_EQ(files.path(), tree.path(QStringLiteral("a/")));
    EXPECT_FALSE(files.hasSelection());
    EXPECT_EQ(clicks.count(), 5); // refills never notify
}

TEST_F(ListControls, FileListFolderThatCannotBeListedFails)
{
    FileList files;
    ASSERT_TRUE(files.setPath(tree.path(QStringLiteral("b"))));
    PlatformError error;
    EXPECT_FALSE(files.setPath(tree.path(QStringLiteral("gone")), &error));
    EXPECT_EQ(error.code, ENOENT);
    // The file list gives the path back as it was set, without a closing separator, where the
    // folder list would answer "b/" for this root.
    EXPECT_EQ(files.path(), tree.path(QStringLiteral("b")));
}

// Built without a volume source or a path, the lists start at the process's working folder and
// agree with one another.
TEST(ListStartingPoint, AllThreeStandAtTheCurrentWorkingFolder)
{
    DriveList drives;
    FolderList folders;
    FileList files;
    EXPECT_EQ(folders.path(), QDir::currentPath());
    EXPECT_EQ(files.path(), QDir::currentPath());
    EXPECT_TRUE(QDir::currentPath().startsWith(drives.rootPath()));
    // Needed beside the line above, because every string starts with an empty one and that check
    // alone would pass with no drive selected.
    EXPECT_FALSE(drives.rootPath().isEmpty());
}

} // namespace
} // namespace qel
