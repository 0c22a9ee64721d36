// Load Image and Save Image with the real image buffer and bitmap codec on real files; the
// dialogs and the operator are recording stand-ins, the display records what it was given.

#include "tests/app/Recording.h"
#include "tests/dialogs/FolderTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace qel {
namespace {

using testing::CallLog;
using testing::FolderTree;

const QString greyMessage = QStringLiteral("It is not the image of a 8-bit gray.");

// frmMain with the standard components, except a display that keeps what it was shown.
struct RealFilesStation {
    RealFilesStation()
    {
        Components components = Components::standard();
        auto shownDisplay = std::make_unique<testing::RecordingDisplay>(log);
        display = shownDisplay.get();
        components.QelDisplayEx1 = std::move(shownDisplay);
        Surroundings surroundings;
        auto recorder = std::make_unique<testing::RecordingOperator>(log);
        messages = recorder.get();
        surroundings.messages = std::move(recorder);
        auto load = std::make_unique<testing::RecordingFileLoadDialog>(log);
        fileLoad = load.get();
        surroundings.fileLoad = std::move(load);
        auto save = std::make_unique<testing::RecordingFileSaveDialog>(log);
        fileSave = save.get();
        surroundings.fileSave = std::move(save);
        window = std::make_unique<frmMain>(std::move(components), std::move(surroundings));
    }
    ~RealFilesStation() { window.reset(); }

    void load(const QString& path)
    {
        fileLoad->result = path;
        window->cmdLoadImage_Click();
    }
    void save(const QString& path)
    {
        fileSave->result = path;
        window->cmdSaveImage_Click();
    }
    std::vector<QString> prompts() const
    {
        std::vector<QString> all;
        for (const testing::Message& message : messages->messages)
            all.push_back(message.prompt);
        return all;
    }

    CallLog log;
    testing::RecordingDisplay* display = nullptr;
    testing::RecordingOperator* messages = nullptr;
    testing::RecordingFileLoadDialog* fileLoad = nullptr;
    testing::RecordingFileSaveDialog* fileSave = nullptr;
    std::unique_ptr<frmMain> window;
};

QString sample(const char16_t* name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromUtf16(name);
}

// The grey levels of a file as Qt reads it, row by row.
std::vector<std::uint8_t> levelsByQt(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> levels;
    for (int y = 0; y < image.height(); ++y)
        levels.insert(levels.end(), image.constScanLine(y), image.constScanLine(y) + image.width());
    return levels;
}

std::vector<std::uint8_t> levelsOf(const ImageData& data)
{
    std::vector<std::uint8_t> levels;
    for (int y = 0; y < data.height(); ++y)
        levels.insert(levels.end(), data.row(y), data.row(y) + data.width());
    return levels;
}

bool isReadingFailure(const QString& prompt)
{
    return prompt.startsWith(QStringLiteral("Reading went wrong.(ErrCode=-"))
        && prompt.endsWith(u')');
}

bool isPreservationFailure(const QString& prompt)
{
    return prompt.startsWith(QStringLiteral("Preservation went wrong.(ErrCode=-"))
        && prompt.endsWith(u')');
}

TEST(ImageFilesOnDisk, GreySamplesLoadAndShowWithoutMessage)
{
    for (const char16_t* name : {u"powder_dark_on_light.bmp", u"powder_light_on_dark.bmp",
             u"powder_fine_clusters.bmp", u"powder_coarse_uneven.bmp"}) {
        RealFilesStation station;
        station.load(sample(name));
        EXPECT_TRUE(station.messages->messages.empty()) << QString::fromUtf16(name).toStdString();
        const ImageData& shown = station.display->shown;
        ASSERT_EQ(shown.width(), 512);
        ASSERT_EQ(shown.height(), 480);
        EXPECT_EQ(shown.bitsPerPixel(), 8);
        EXPECT_EQ(shown.colorType(), 0);
        EXPECT_EQ(levelsOf(shown), levelsByQt(sample(name)));
    }
}

TEST(ImageFilesOnDisk, ColourFileGivesTheGreyMessageAndAGreyBufferOf512By480)
{
    FolderTree tree;
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(qRgb(200, 40, 10));
    const QString path = tree.path(QStringLiteral("colour.bmp"));
    ASSERT_TRUE(colour.save(path, "BMP"));

    RealFilesStation station;
    station.load(path);

    EXPECT_EQ(station.prompts(), std::vector<QString> {greyMessage});
    EXPECT_EQ(station.window->QelImageOrg.BitsPerPixel(), 8);
    EXPECT_EQ(station.window->QelImageOrg.ColorType(), 0);
    EXPECT_EQ(station.display->shown.width(), 512);
    EXPECT_EQ(station.display->shown.height(), 480);
}

TEST(ImageFilesOnDisk, TruncatedFileGivesTheReadingMessageThenTheGreyCheck)
{
    FolderTree tree;
    const QString path = tree.path(QStringLiteral("cut.bmp"));
    ASSERT_TRUE(QFile::copy(sample(u"powder_dark_on_light.bmp"), path));
    ASSERT_TRUE(QFile::resize(path, 100000));

    RealFilesStation station;
    station.window->QelImageOrg.BitsPerPixel(24); // what an earlier colour image left
    station.load(path);

    const std::vector<QString> prompts = station.prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(isReadingFailure(prompts[0])) << prompts[0].toStdString();
    EXPECT_EQ(prompts[1], greyMessage);
    EXPECT_EQ(station.display->shown.bitsPerPixel(), 8);
    EXPECT_EQ(station.display->shown.width(), 512);
}

TEST(ImageFilesOnDisk, SaveWritesTheOriginalImageThatLoadsBackUnchanged)
{
    FolderTree tree;
    RealFilesStation station;
    station.load(sample(u"powder_fine_clusters.bmp"));
    const QString path = tree.path(QStringLiteral("copy.bmp"));
    station.save(path);

    EXPECT_TRUE(station.messages->messages.empty());
    EXPECT_EQ(levelsByQt(path), levelsOf(station.window->QelImageOrg.data()));
}

TEST(ImageFilesOnDisk, SaveIntoAMissingFolderGivesThePreservationMessageAndNoFile)
{
    FolderTree tree;
    RealFilesStation station;
    const QString path = tree.path(QStringLiteral("missing/out.bmp"));
    station.save(path);

    ASSERT_EQ(station.messages->messages.size(), 1u);
    EXPECT_TRUE(isPreservationFailure(station.messages->messages[0].prompt));
    EXPECT_EQ(station.messages->messages[0].title, QStringLiteral("Preservation failure"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("missing"))));
}

TEST(ImageFilesOnDisk, FailedSaveLeavesTheFileItWasToReplace)
{
    FolderTree tree;
    tree.makeFile(QStringLiteral("kept.bmp"));
    RealFilesStation station;
    station.window->QelImageOrg.Width(0); // nothing to write
    station.save(tree.path(QStringLiteral("kept.bmp")));

    ASSERT_EQ(station.messages->messages.size(), 1u);
    EXPECT_TRUE(isPreservationFailure(station.messages->messages[0].prompt));
    QFile kept(tree.path(QStringLiteral("kept.bmp")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("x"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {u"kept.bmp"_qs}); // no temporary file left behind
}

} // namespace
} // namespace qel
