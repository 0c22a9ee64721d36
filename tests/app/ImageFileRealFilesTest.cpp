// Load Image and Save Image with the real image buffer and bitmap codec on real files; the
// dialogs and the operator are recording stand-ins, the display records what it was given.

#include "tests/dialogs/FolderTree.h"
#include "tests/support/Recording.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/frmMainProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel {
namespace {

using test::becomeUnprivileged;
using test::CallLog;
using test::FolderTree;

const QString greyMessage = QStringLiteral("It is not the image of a 8-bit gray.");

// frmMain with the standard components, except a display that keeps what it was shown.
struct RealFilesStation {
    RealFilesStation()
    {
        Components components = Components::standard();
        auto shownDisplay = std::make_unique<test::RecordingDisplay>(log);
        display = shownDisplay.get();
        components.QelDisplayEx1 = std::move(shownDisplay);
        Surroundings surroundings;
        auto recorder = std::make_unique<test::RecordingOperator>(log);
        messages = recorder.get();
        surroundings.messages = std::move(recorder);
        auto load = std::make_unique<test::RecordingFileLoadDialog>(log);
        fileLoad = load.get();
        surroundings.fileLoad = std::move(load);
        auto save = std::make_unique<test::RecordingFileSaveDialog>(log);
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
        for (const test::Message& message : messages->messages)
            all.push_back(message.prompt);
        return all;
    }

    CallLog log;
    test::RecordingDisplay* display = nullptr;
    test::RecordingOperator* messages = nullptr;
    test::RecordingFileLoadDialog* fileLoad = nullptr;
    test::RecordingFileSaveDialog* fileSave = nullptr;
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
    EXPECT_EQ(test::frmMainProbe(*station.window).QelImageOrg().BitsPerPixel(), 8);
    EXPECT_EQ(test::frmMainProbe(*station.window).QelImageOrg().ColorType(), 0);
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
    test::frmMainProbe(*station.window)
        .QelImageOrg()
        .BitsPerPixel(24); // what an earlier colour image left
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
    EXPECT_EQ(levelsByQt(path), levelsOf(test::frmMainProbe(*station.window).QelImageOrg().data()));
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

// A save whose replace step fails (the image itself is a good one: the encoder accepts it)
// shows the message with the component's code and leaves the file it was to replace as it was.
// Each case runs the command in a child process with the fault's conditions: a file size
// limit below the image's size, or an unprivileged user and a file only its owner may write.
struct ReplaceFault {
    const char* name;
    bool unprivileged;
    const char* prompt;
    friend void PrintTo(const ReplaceFault& row, std::ostream* os) { *os << row.name; }
};

// Runs `work` in a forked child and gives its exit status, or -1 when it did not exit.
int statusInChild(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        ::_exit(work() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class ImageFilesOnDiskReplaceFault : public ::testing::TestWithParam<ReplaceFault> { };

TEST_P(ImageFilesOnDiskReplaceFault, FailedSaveLeavesTheFileItWasToReplace)
{
    const ReplaceFault& fault = GetParam();
    FolderTree tree;
    tree.makeFile(QStringLiteral("kept.bmp"));
    const QByteArray keptPath = QFile::encodeName(tree.path(QStringLiteral("kept.bmp")));
    if (fault.unprivileged) {
        // Anyone may write into the folder; only the file's owner, root, may write the file.
        ASSERT_EQ(::chmod(QFile::encodeName(tree.path()).constData(), 0777), 0);
        ASSERT_EQ(::chmod(keptPath.constData(), 0644), 0);
        if (::geteuid() != 0) {
            ASSERT_EQ(::chmod(keptPath.constData(), 0444), 0); // the user's own, read-only
        }
    }
    RealFilesStation station;
    station.load(sample(u"powder_fine_clusters.bmp"));
    ASSERT_TRUE(station.messages->messages.empty());

    const int status = statusInChild([&] {
        if (fault.unprivileged && !becomeUnprivileged())
            return 2;
        if (!fault.unprivileged) {
            ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            const rlimit limit {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        station.save(tree.path(QStringLiteral("kept.bmp")));
        return station.prompts() == std::vector<QString> {QString::fromUtf8(fault.prompt)} ? 0 : 1;
    });
    EXPECT_EQ(status, 0);

    QFile kept(tree.path(QStringLiteral("kept.bmp")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("x"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {u"kept.bmp"_qs}); // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFilesOnDiskReplaceFault,
    ::testing::Values(
        ReplaceFault {"FileSizeLimit", false, "Preservation went wrong.(ErrCode=-16)"},
        ReplaceFault {"FileTheUserMayNotWrite", true, "Preservation went wrong.(ErrCode=-2)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
