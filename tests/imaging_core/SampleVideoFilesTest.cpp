// The sample video configuration files that ship with the workstation stay valid.
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/camera/VideoReplay.h"
#include "imaging/core/camera/VideoSettings.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qel {
namespace {

// Built from the source directory given at compile time, so the tests find the files whatever
// directory they run from.
const std::filesystem::path samples = std::filesystem::path(QEL_SOURCE_DIR) / "samples" / "video";

// Opens the camera of one sample file; the test stops when that fails.
void openSample(GstVideo& camera, const char* file)
{
    // Starts nonzero, so a GetLastError that left it untouched would fail the check below instead
    // of passing as 0.
    std::int32_t code = 1;
    camera.ConfigFile((samples / file).string());
    camera.Open();
    camera.GetLastError(code);
    // A fatal assertion returns only from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(code, 0) << camera.lastReason();
}

TEST(SampleVideoFiles, AllReadWithoutError)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        if (entry.path().extension() != ".ini")
            continue;
        ++files;
        const auto loaded = VideoSettings::load(entry.path().string());
        // Null when the variant holds settings, so a null pointer means the file loaded. The check
        // is non-fatal, so one bad file does not hide the next.
        const auto* failure = std::get_if<VideoFailure>(&loaded);
        EXPECT_EQ(failure, nullptr) << (failure ? failure->reason : "");
    }
    // Without this, a folder with no .ini files would pass, since the loop would check nothing.
    EXPECT_GE(files, 4);
}

TEST(SampleVideoFiles, TheReplayLooksForTheSampleImagesOneFolderUp)
{
    const auto loaded = VideoSettings::load((samples / "replay-sample-images.ini").string());
    ASSERT_TRUE(std::holds_alternative<VideoSettings>(loaded));
    const auto& settings = std::get<VideoSettings>(loaded);
    // Compares the directories themselves, not their spelling, so a path that goes through ".."
    // still matches.
    EXPECT_TRUE(settings.isReplay());
    EXPECT_TRUE(std::filesystem::equivalent(settings.folder, samples.parent_path()))
        << settings.folder;
}

TEST(SampleVideoFiles, TheTestPatternOpensAndGivesFrames)
{
    GstVideo camera;
    MemoryImage image;
    ASSERT_NO_FATAL_FAILURE(openSample(camera, "test-pattern.ini"));
    std::int32_t code = 1;
    camera.PrepareImage(image);
    camera.Grab(image);
    camera.GetLastError(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(image.Width(), 512);
    EXPECT_EQ(image.Height(), 480);
    camera.Close();
}

TEST(SampleVideoFiles, TheReplayPlaysEverySampleImage)
{
    int images = 0;
    // Counts with the replay's own name matcher, in this folder only, without descending into
    // subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(samples.parent_path()))
        images += VideoReplay::matches("*.bmp", entry.path().filename().string()) ? 1 : 0;
    // The sample images are committed beside the video files; none found is a fault.
    ASSERT_GT(images, 0) << "no sample images in " << samples.parent_path();

    GstVideo camera;
    MemoryImage image;
    ASSERT_NO_FATAL_FAILURE(openSample(camera, "replay-sample-images.ini"));
    std::int32_t code = 1;
    // One grab per file counted above: with 3 images, frames 0 to 2 must each succeed and be 8-bit
    // grey.
    for (int frame = 0; frame < images; ++frame) {
        camera.PrepareImage(image);
        camera.Grab(image);
        const auto reason = camera.lastReason();
        camera.GetLastError(code);
        EXPECT_EQ(code, 0) << reason;
        EXPECT_TRUE(image.data().isGrey8());
    }
}

} // namespace
} // namespace qel
