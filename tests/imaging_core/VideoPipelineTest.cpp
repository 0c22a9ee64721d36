// The camera pipeline on sources that a configuration file cannot name: test stand-ins for
// cameras that give video-range YUV, grey, RGB or JPEG alone, built as bins and handed to the
// pipeline in place of a camera element.
#include "imaging/core/camera/VideoPipeline.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "FreshProcess.h"
#include "VideoTestFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace qel {
namespace {

// A bin from a launch description whose last element's source pad is the bin's "src".
GstElementRef standInSource(const char* description)
{
    gst_init(nullptr, nullptr);
    GError* rawError = nullptr;
    auto* bin = gst_parse_bin_from_description(description, TRUE, &rawError);
    const GErrorRef error(rawError);
    EXPECT_EQ(error, nullptr) << description << ": " << (error ? error->message : "");
    return adoptElement(bin);
}

VideoSettings settingsOfSize(std::int32_t width, std::int32_t height)
{
    VideoSettings settings;
    settings.source = "stand-in";
    settings.width = width;
    settings.height = height;
    return settings;
}

// The share of the image's pixels whose level lies within tolerance of a level.
double shareNear(const ImageData& image, int level, int tolerance)
{
    std::size_t near = 0;
    for (std::int32_t y = 0; y < image.height(); ++y)
        for (std::int32_t x = 0; x < image.width(); ++x)
            near += std::abs(image.row(y)[x] - level) <= tolerance;
    return double(near) / double(std::size_t(image.width()) * std::size_t(image.height()));
}

struct RangeCase {
    const char* name;
    const char* source;
    int level; // the frame's pixels, give or take tolerance
    int tolerance;
    double share; // of the pixels: 1 for raw video, less for JPEG, which rings at its edges
};

class VideoPipelineRange : public testing::TestWithParam<RangeCase> { };

TEST_P(VideoPipelineRange, DeliversFullRangeGrey)
{
    const auto& sample = GetParam();
    VideoPipeline pipeline(settingsOfSize(36, 20));
    ASSERT_EQ(pipeline.startWith(standInSource(sample.source)), std::nullopt);
    ImageData image;
    for (int frame = 0; frame < 2; ++frame) {
        const auto failure = pipeline.grab(image);
        ASSERT_FALSE(failure) << failure->reason;
        ASSERT_EQ(image.width(), 36);
        ASSERT_TRUE(image.isGrey8());
        EXPECT_GE(shareNear(image, sample.level, sample.tolerance), sample.share)
            << "frame " << frame << ", top left " << int(image.row(0)[0]);
    }
    EXPECT_EQ(pipeline.stop(), std::nullopt);
}

// videotestsrc paints its YUV and grey formats in the video range: white 235, black 16.
INSTANTIATE_TEST_SUITE_P(Sources, VideoPipelineRange,
    testing::Values(
        RangeCase {"I420White",
            "videotestsrc pattern=white ! capsfilter caps=video/x-raw,format=I420", 255, 0, 1.0},
        RangeCase {"I420Black",
            "videotestsrc pattern=black ! capsfilter caps=video/x-raw,format=I420", 0, 0, 1.0},
        RangeCase {"YUY2White",
            "videotestsrc pattern=white ! capsfilter caps=video/x-raw,format=YUY2", 255, 0, 1.0},
        RangeCase {"NV12Black",
            "videotestsrc pattern=black ! capsfilter caps=video/x-raw,format=NV12", 0, 0, 1.0},
        // 50 % grey: luma 126 stretches to (126 - 16) * 255 / 219 = 128.08.
        RangeCase {"I420MidGrey",
            "videotestsrc pattern=solid-color foreground-color=0xff808080 ! "
            "capsfilter caps=video/x-raw,format=I420",
            128, 0, 1.0},
        // A grey camera's levels are its own, whatever they are.
        RangeCase {"Gray8AsDelivered",
            "videotestsrc pattern=white ! capsfilter caps=video/x-raw,format=GRAY8", 235, 0, 1.0},
        // YUV whose colorimetry says full range is taken as it is (videotestsrc still paints
        // 235, which is what shows that nothing was stretched).
        RangeCase {"I420FullRangeKept",
            "videotestsrc pattern=white ! "
            "capsfilter caps=video/x-raw,format=I420,colorimetry=1:4:0:0",
            235, 0, 1.0},
        RangeCase {"RgbWhite",
            "videotestsrc pattern=white ! capsfilter caps=video/x-raw,format=RGB", 255, 0, 1.0},
        // A camera that gives JPEG alone is decoded; JPEG is full range, so its levels are
        // kept (the encoder took the stand-in's 235 as it is).
        RangeCase {"JpegAlone", "videotestsrc pattern=white ! video/x-raw,format=I420 ! jpegenc",
            235, 2, 0.9}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe as the stand-in camera's device: reading it blocks until someone writes, which
// is what a wedged driver does to GStreamer's threads.
class VideoPipelineBlockedSource : public testing::Test {
protected:
    void SetUp() override
    {
        fifo = folder.path() / "camera-fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        description = "filesrc blocksize=256 location=" + fifo.string()
            + " ! rawvideoparse format=gray8 width=16 height=16 framerate=5/1";
    }
    void TearDown() override
    {
        // Lets a streaming thread still blocked on the pipe end, so that the background stop
        // finishes.
        if (writer >= 0)
            close(writer);
    }
    // Opens the pipe for writing, without blocking: the source's open then succeeds and its
    // reads wait for data.
    void keepAWriter() { writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK); }

    static constexpr auto guard = std::chrono::seconds(60);
    test::ScratchFolder folder;
    std::filesystem::path fifo;
    std::string description;
    int writer = -1;
};

TEST_F(VideoPipelineBlockedSource, AStartThatBlocksInTheSourcesOpenIsGivenUp)
{
    if (!test::inFreshProcess())
        return test::expectPassesInFreshProcess(guard);
    // No writer: opening the pipe blocks the state change itself.
    VideoPipeline pipeline(settingsOfSize(16, 16));
    const auto failure = pipeline.startWith(standInSource(description.c_str()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, VideoError::DeviceFailure);
    EXPECT_NE(failure->reason.find("did not start within 5000 ms"), std::string::npos)
        << failure->reason;
    EXPECT_EQ(pipeline.stop(), std::nullopt) << "the starting thread stops it";
    keepAWriter(); // the blocked open returns; the background stop can end
}

TEST_F(VideoPipelineBlockedSource, AStreamingThreadThatBlocksFailsTheStartAndTheStop)
{
    if (!test::inFreshProcess())
        return test::expectPassesInFreshProcess(guard);
    keepAWriter();
    VideoPipeline pipeline(settingsOfSize(16, 16));
    const auto failure = pipeline.startWith(standInSource(description.c_str()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, VideoError::DeviceFailure) << failure->reason;
    const auto stopped = pipeline.stop();
    ASSERT_TRUE(stopped) << "the streaming thread never lets the pipeline stop";
    EXPECT_EQ(stopped->code, VideoError::DeviceFailure);
    EXPECT_NE(stopped->reason.find("left to stop in the background"), std::string::npos)
        << stopped->reason;
    EXPECT_EQ(pipeline.stop(), std::nullopt) << "a second stop waits for nothing";
}

TEST_F(VideoPipelineBlockedSource, ACameraThatStallsAfterAFrameStopsWithinTheBound)
{
    if (!test::inFreshProcess())
        return test::expectPassesInFreshProcess(guard);
    keepAWriter();
    const std::string frame(16 * 16, char(200));
    ASSERT_EQ(write(writer, frame.data(), frame.size()), ssize_t(frame.size()));
    VideoPipeline pipeline(settingsOfSize(16, 16));
    const auto failure = pipeline.startWith(standInSource(description.c_str()));
    ASSERT_FALSE(failure) << failure->reason;
    ImageData image;
    ASSERT_FALSE(pipeline.grab(image));
    EXPECT_EQ(image.row(5)[5], 200);

    const auto stopped = pipeline.stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->code, VideoError::DeviceFailure) << stopped->reason;
}

} // namespace
} // namespace qel
