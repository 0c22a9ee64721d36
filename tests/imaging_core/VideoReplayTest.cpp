// The replay camera (Source=files): bitmaps written here are read back through the bitmap
// reader. The tests of GstVideoReplay need the real bitmap reader (BmpFileAccess); against a
// reader that cannot load they fail at the first Grab.
#include "imaging/core/camera/VideoReplay.h"
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/image/MemoryImage.h"

#include "VideoTestFiles.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using test::ScratchFolder;
using test::writeGreyBitmap;

// GetLastError hands the error over as a 32-bit number, so an expected VideoError needs this cast
// before the two can be compared.
std::int32_t code(VideoError error)
{
    return std::int32_t(error);
}

// Each test gets a fresh folder, camera and image; the image lives as long as the camera, so a
// test can see what a failed grab leaves in it.
class GstVideoReplay : public testing::Test {
protected:
    // A uniform bitmap of one grey level.
    void bitmap(const std::string& name, int width, int height, std::uint8_t level)
    {
        // The empty write comes first because writeGreyBitmap opens its file with a plain
        // ofstream, which creates no missing folder such as "frames". The bitmap then replaces the
        // empty file.
        folder.write(name, "");
        writeGreyBitmap(folder.path() / name, width, height, [level](int, int) { return level; });
    }
    // The name may carry a folder, as in "video/replay.ini". That matters, because a relative
    // Folder= in the text is taken from where the file lies.
    std::int32_t open(const std::string& iniName, const std::string& ini)
    {
        camera.ConfigFile(folder.write(iniName, ini));
        camera.Open();
        return check();
    }
    // Prepares the image before every grab, as the camera is used here, and reports only the error
    // that stands after both calls.
    std::int32_t grab()
    {
        camera.PrepareImage(image);
        camera.Grab(image);
        return check();
    }
    std::int32_t check()
    {
        // A value that no test expects: if GetLastError left it untouched, a comparison with 0
        // would fail instead of passing by chance.
        std::int32_t result = 12345;
        camera.GetLastError(result);
        return result;
    }
    // The grey of the top-left and bottom-right pixels, which must agree for these bitmaps.
    int level() const
    {
        // The image needs at least one row and one column. The check does not end the test: when
        // the corners differ, the failure is recorded and the top-left grey is still returned.
        const auto& data = image.data();
        EXPECT_EQ(data.row(0)[0], data.row(data.height() - 1)[data.width() - 1]);
        return data.row(0)[0];
    }

    ScratchFolder folder;
    GstVideo camera;
    MemoryImage image;
};

TEST_F(GstVideoReplay, CyclesThroughTheMatchingBitmapsInNameOrder)
{
    // Written as b, a, c, so that name order differs from the order in which the files were made.
    bitmap("frames/b.bmp", 5, 3, 20);
    bitmap("frames/a.bmp", 8, 4, 10);
    bitmap("frames/c.BMP", 7, 2, 30); // the pattern ignores case
    // Its name fits *.bmp and a dot sorts before letters, so a replay that did not skip it would
    // give a 2 x 2 frame of level 99 first.
    bitmap("frames/.hidden.bmp", 2, 2, 99);
    folder.write("frames/notes.txt", "not a frame");
    // Fits the pattern by name and sorts after c.BMP, so a replay that looked at names alone would
    // meet it as the fourth frame.
    std::filesystem::create_directories(folder.path() / "frames" / "d.bmp"); // a folder

    ASSERT_EQ(open("replay.ini", "[Video]\nSource=files\nFolder=frames\n"), 0)
        << camera.lastReason();
    struct Frame {
        int width, height, level;
    };
    // Three bitmaps but four grabs: the last one expects a.bmp's 8 x 4 at level 10 again, which
    // shows the wrap to the start. Size and level differ from file to file, so a mix-up cannot go
    // unnoticed.
    for (const auto& expected :
        {Frame {8, 4, 10}, Frame {5, 3, 20}, Frame {7, 2, 30}, Frame {8, 4, 10}}) {
        ASSERT_EQ(grab(), 0) << camera.lastReason();
        EXPECT_EQ(image.Width(), expected.width) << "each frame keeps its bitmap's size";
        EXPECT_EQ(image.Height(), expected.height);
        EXPECT_TRUE(image.data().isGrey8());
        EXPECT_EQ(level(), expected.level);
    }
}

TEST_F(GstVideoReplay, FolderIsRelativeToTheConfigurationFilesFolder)
{
    // The layout of the samples: the bitmaps beside the video folder that holds the file.
    bitmap("frame.bmp", 4, 4, 50);
    // The file lies in "video", so ".." leads back to the scratch folder, where frame.bmp is.
    ASSERT_EQ(open("video/replay.ini", "[Video]\nSource=files\nFolder=..\nPattern=frame*.bmp\n"), 0)
        << camera.lastReason();
    ASSERT_EQ(grab(), 0) << camera.lastReason();
    EXPECT_EQ(level(), 50);
}

TEST_F(GstVideoReplay, WithoutFolderTheConfigurationFilesFolderIsReplayed)
{
    bitmap("only.bmp", 3, 3, 70);
    ASSERT_EQ(open("replay.ini", "[Video]\nSource=files\n"), 0) << camera.lastReason();
    ASSERT_EQ(grab(), 0) << camera.lastReason();
    EXPECT_EQ(level(), 70);
}

TEST_F(GstVideoReplay, ABadFileFailsItsFrameAndTheReplayMovesOn)
{
    bitmap("a.bmp", 4, 4, 40);
    // Begins with the bitmap signature "BM", so a look at the first two bytes is not enough to
    // refuse it.
    folder.write("b.bmp", "BM this is no bitmap");
    // The empty file is overwritten by a well-formed 8-bit bitmap whose palette is red only (the
    // last argument, false). Its pixels have index 1, which is red 1, green 0, blue 0: it can be
    // read but is not grey, hence an error of its own.
    folder.write("c.bmp", "");
    writeGreyBitmap(
        folder.path() / "c.bmp", 4, 4, [](int, int) { return std::uint8_t(1); }, false);

    // Opening succeeds although two of the three files are bad; they come to light only when their
    // turn to be grabbed comes.
    ASSERT_EQ(open("replay.ini", "[Video]\nSource=files\n"), 0) << camera.lastReason();
    ASSERT_EQ(grab(), 0) << camera.lastReason();
    EXPECT_EQ(grab(), code(VideoError::ReplayBitmapUnreadable));
    EXPECT_EQ(level(), 40) << "a failed frame keeps the previous image";
    EXPECT_EQ(grab(), code(VideoError::ReplayNotGrey8));
    EXPECT_EQ(level(), 40);
    ASSERT_EQ(grab(), 0) << "the replay starts again at the first file";
    EXPECT_EQ(level(), 40);
}

// The pattern matcher on its own (no bitmap reader needed).
struct PatternCase {
    const char* name;
    const char* pattern;
    const char* file;
    bool matches;
};

class VideoReplayPattern : public testing::TestWithParam<PatternCase> { };

TEST_P(VideoReplayPattern, MatchesLikeTheFileLists)
{
    // The pattern must cover the whole name. For "a*b" and "abc" the star takes nothing, b matches
    // b, and the c left over makes it false. In "axxbyybzc" the second star has to grow to "yybz"
    // before the final c fits.
    EXPECT_EQ(VideoReplay::matches(GetParam().pattern, GetParam().file), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoReplayPattern,
    testing::Values(PatternCase {"Extension", "*.bmp", "image.bmp", true},
        PatternCase {"ExtensionInOtherCase", "*.bmp", "IMAGE.BMP", true},
        PatternCase {"OtherExtension", "*.bmp", "image.bmp.txt", false},
        PatternCase {"StarMatchesNothing", "*.bmp", ".bmp", true},
        PatternCase {"StarNeedsBacktracking", "a*b*c", "axxbyybzc", true},
        PatternCase {"StarCannotSkipTheEnd", "a*b", "abc", false},
        PatternCase {"QuestionMarkIsOneCharacter", "f?.bmp", "f1.bmp", true},
        PatternCase {"QuestionMarkIsNotNone", "f?.bmp", "f.bmp", false},
        PatternCase {"ExactName", "frame.bmp", "frame.bmp", true},
        PatternCase {"Prefix", "frame*", "frames.bmp", true},
        PatternCase {"NoPrefix", "frame*", "xframe", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
