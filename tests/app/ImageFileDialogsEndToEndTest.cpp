// Load Image and Save Image with the real file dialogs shown modally and operated from a
// timer; the file component records what it was asked to do.

#include "tests/dialogs/FolderTree.h"
#include "tests/support/ModalWindowDriver.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "dialogs/FileList.h"
#include "dialogs/frmFileLoad.h"
#include "dialogs/frmFileSave.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qel {
namespace {

using test::driveModalWindow;

// Runs the window with the real dialogs over a FolderTree, while the display, the file component
// and the operator record. The image buffer is a standard component: its property reads and puts
// are not logged, and the recorders write it as "image" instead of QelImageOrg.
class ImageFileDialogs : public ::testing::Test {
public:
    void SetUp() override
    {
        tree.makeFolder(QStringLiteral("app"));
        // other.BMP checks that the *.bmp pattern ignores case, notes.txt that it keeps other
        // files out of the list.
        tree.makeFiles({u"app/grains.bmp", u"app/other.BMP", u"app/notes.txt"});

        FileDialogPlatform platform {[this] { return tree.path(QStringLiteral("app")); },
            [this] { return std::vector<Volume> {tree.volume({})}; }};
        auto recorder = std::make_unique<test::RecordingOperator>(log);
        messages = recorder.get();
        Surroundings surroundings;
        // Both dialogs are built from *recorder, so this must come before the pointer is moved
        // into the surroundings and becomes null. The move changes the owner, not the object's
        // address, so the dialogs and the window share one operator.
        auto load = std::make_unique<frmFileLoad>(*recorder, platform);
        fileLoad = load.get();
        auto save = std::make_unique<frmFileSave>(*recorder, platform);
        fileSave = save.get();
        surroundings.messages = std::move(recorder);
        surroundings.fileLoad = std::move(load);
        surroundings.fileSave = std::move(save);

        Components components = Components::standard();
        auto display = std::make_unique<test::RecordingDisplay>(log);
        components.QelDisplayEx1 = std::move(display);
        auto access = std::make_unique<test::RecordingFileAccess>(log);
        fileAccess = access.get();
        components.QelFileAccess1 = std::move(access);
        window = std::make_unique<frmMain>(std::move(components), std::move(surroundings));
    }
    // Destroys the window, and with it the dialogs and recorders it owns, while the tree and the
    // log they use still exist. The raw pointers below must not be used after this.
    void TearDown() override { window.reset(); }

    test::FolderTree tree;
    test::CallLog log;
    test::RecordingOperator* messages = nullptr;
    test::RecordingFileAccess* fileAccess = nullptr;
    frmFileLoad* fileLoad = nullptr;
    frmFileSave* fileSave = nullptr;
    std::unique_ptr<frmMain> window;
};

TEST_F(ImageFileDialogs, LoadOpensOnTheBitmapsOfTheApplicationFolderAndReadsThePickedOne)
{
    // The command blocks inside the modal dialog, so the clicks come from the second function,
    // which runs while the dialog is open. An ASSERT that fails in there leaves only that
    // function, not the test.
    driveModalWindow([&] { window->cmdLoadImage_Click(); },
        [&](QWidget& modal) {
            EXPECT_EQ(modal.windowTitle(), QStringLiteral("Load file"));
            const frmFileLoad::Controls& c = fileLoad->controls();
            EXPECT_EQ(c.filFile->fileNames(), (QStringList {u"grains.bmp"_qs, u"other.BMP"_qs}));
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("grains.bmp")));
            QTest::mouseClick(c.cmdOK, Qt::LeftButton);
        });

    const std::string path = tree.path(QStringLiteral("app/grains.bmp")).toStdString();
    // The file component only records, so the buffer keeps its starting grey state: SetImage
    // follows without a grey message although no picture was read.
    EXPECT_EQ(log.calls,
        (std::vector<std::string> {"QelFileAccess1.FilePath=" + path,
            "QelFileAccess1.LoadImage(image)", "QelFileAccess1.GetLastError()",
            "QelDisplayEx1.SetImage(image)"}));
    EXPECT_TRUE(messages->messages.empty());
    EXPECT_FALSE(test::anyWindowShown());
}

TEST_F(ImageFileDialogs, CancelledLoadCallsNoComponent)
{
    driveModalWindow([&] { window->cmdLoadImage_Click(); },
        [&](QWidget&) {
            const frmFileLoad::Controls& c = fileLoad->controls();
            // A file is picked before Cancel is clicked, so the test fails if the dialog hands its
            // selection back anyway.
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("other.BMP")));
            QTest::mouseClick(c.cmdCancel, Qt::LeftButton);
        });
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(test::anyWindowShown());
}

TEST_F(ImageFileDialogs, SaveTakesTheTypedNameWithTheBitmapExtension)
{
    driveModalWindow([&] { window->cmdSaveImage_Click(); },
        [&](QWidget& modal) {
            EXPECT_EQ(modal.windowTitle(), QStringLiteral("Save file"));
            const frmFileSave::Controls& c = fileSave->controls();
            // Typed without an extension; the default extension put by the command, bmp, makes it
            // result.bmp.
            QTest::keyClicks(c.txtFilename, QStringLiteral("result"));
            QTest::mouseClick(c.cmdOK, Qt::LeftButton);
        });

    const std::string path = tree.path(QStringLiteral("app/result.bmp")).toStdString();
    EXPECT_EQ(log.calls,
        (std::vector<std::string> {"QelFileAccess1.FilePath=" + path,
            "QelFileAccess1.SaveImage(image)", "QelFileAccess1.GetLastError()"}));
    EXPECT_FALSE(test::anyWindowShown());
}

TEST_F(ImageFileDialogs, SecondSaveKeepsPatternAndExtensionAndStartsAfresh)
{
    // The same dialog object is shown twice. The second time its name box must be empty again
    // although "first" was typed before, while the *.bmp pattern must still be there.
    for (const char16_t* typed : {u"first", u"second"}) {
        driveModalWindow([&] { window->cmdSaveImage_Click(); },
            [&](QWidget&) {
                const frmFileSave::Controls& c = fileSave->controls();
                EXPECT_EQ(c.txtFilename->text(), QString());
                EXPECT_EQ(c.filFile->pattern(), QStringLiteral("*.bmp"));
                QTest::keyClicks(c.txtFilename, QString::fromUtf16(typed));
                QTest::mouseClick(c.cmdOK, Qt::LeftButton);
            });
    }
    // The path keeps the latest put, so second.bmp shows that nothing of the first name was
    // carried over.
    EXPECT_EQ(fileAccess->path, tree.path(QStringLiteral("app/second.bmp")).toStdString());
}

// Everything real but the operator: a sample picked in the open dialog is shown, and saved
// under a typed name it reads back unchanged.
TEST(ImageFileRoundTrip, SamplePickedLoadsAndSavesThroughTheRealDialogs)
{
    // Declared before the window, and so destroyed after it, because the platform functions
    // capture the tree by reference and the window's dialogs use them.
    test::FolderTree tree;
    tree.makeFolder(QStringLiteral("app"));
    // The dialogs open in the tree's app folder, so the sample is copied there and the saved file
    // lands beside it.
    ASSERT_TRUE(QFile::copy(
        QCoreApplication::applicationDirPath() + QStringLiteral("/powder_light_on_dark.bmp"),
        tree.path(QStringLiteral("app/powder_light_on_dark.bmp"))));
    FileDialogPlatform platform {[&] { return tree.path(QStringLiteral("app")); },
        [&] { return std::vector<Volume> {tree.volume({})}; }};
    test::CallLog log;
    auto recorder = std::make_unique<test::RecordingOperator>(log);
    test::RecordingOperator* messages = recorder.get();
    Surroundings surroundings;
    auto load = std::make_unique<frmFileLoad>(*recorder, platform);
    frmFileLoad* fileLoad = load.get();
    auto save = std::make_unique<frmFileSave>(*recorder, platform);
    frmFileSave* fileSave = save.get();
    surroundings.messages = std::move(recorder);
    surroundings.fileLoad = std::move(load);
    surroundings.fileSave = std::move(save);
    frmMain window(Components::standard(), std::move(surroundings));

    driveModalWindow([&] { window.cmdLoadImage_Click(); },
        [&](QWidget&) {
            const frmFileLoad::Controls& c = fileLoad->controls();
            ASSERT_TRUE(c.filFile->selectFile(QStringLiteral("powder_light_on_dark.bmp")));
            QTest::mouseClick(c.cmdOK, Qt::LeftButton);
        });
    ASSERT_TRUE(messages->messages.empty());
    // Stops here unless the sample reached the real buffer; the file comparison at the end would
    // otherwise say nothing about this image.
    ASSERT_EQ(test::frmMainProbe(window).QelImageOrg().Width(), 512);

    driveModalWindow([&] { window.cmdSaveImage_Click(); },
        [&](QWidget&) {
            QTest::keyClicks(fileSave->controls().txtFilename, QStringLiteral("copy"));
            QTest::mouseClick(fileSave->controls().cmdOK, Qt::LeftButton);
        });
    EXPECT_TRUE(messages->messages.empty());

    QFile original(tree.path(QStringLiteral("app/powder_light_on_dark.bmp")));
    QFile copy(tree.path(QStringLiteral("app/copy.bmp")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Compares the whole files, headers included, which is stricter than equal pixels: the same
    // image has to give the same bytes each time it is written.
    EXPECT_EQ(copy.readAll(), original.readAll()); // our writer wrote both
    EXPECT_FALSE(test::anyWindowShown());
}

} // namespace
} // namespace qel
