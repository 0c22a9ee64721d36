// The camera component against the real GStreamer: the test pattern, the failure codes, and
// the life cycle of Open and Close.
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/image/MemoryImage.h"

#include "FreshProcess.h"
#include "VideoTestFiles.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace qel {
namespace {

using test::ScratchFolder;

std::int32_t code(VideoError error)
{
    return std::int32_t(error);
}

std::int32_t lastError(GstVideo& camera)
{
    std::int32_t result = 12345;
    camera.GetLastError(result);
    return result;
}

// Grabs one frame the way the workstation does: PrepareImage, Grab, one check.
std::int32_t grab(GstVideo& camera, MemoryImage& image)
{
    camera.PrepareImage(image);
    camera.Grab(image);
    return lastError(camera);
}

bool allPixelsAre(const ImageData& image, std::uint8_t level)
{
    for (std::int32_t y = 0; y < image.height(); ++y)
        for (std::int32_t x = 0; x < image.width(); ++x)
            if (image.row(y)[x] != level)
                return false;
    return true;
}

class GstVideoTest : public testing::Test {
protected:
    // Opens a camera on a configuration file of the given text.
    std::int32_t open(const std::string& ini)
    {
        camera.ConfigFile(folder.write("camera.ini", ini));
        camera.Open();
        return lastError(camera);
    }

    ScratchFolder folder;
    GstVideo camera;
    MemoryImage image;
};

struct PatternCase {
    const char* name;
    const char* pattern;
    std::uint8_t level; // full range, as every source gives it
};

class GstVideoTestPattern : public GstVideoTest,
                            public testing::WithParamInterface<PatternCase> { };

TEST_P(GstVideoTestPattern, GivesFramesOfTheSetSizeAndGrey)
{
    // 101 is no multiple of four, so GStreamer pads its rows and the copy must honour the
    // stride.
    ASSERT_EQ(open(std::string("[Video]\nSource=videotestsrc\nWidth=101\nHeight=37\n[Source]\n")
                  + "pattern=" + GetParam().pattern + "\n"),
        0)
        << camera.lastReason();
    image.ColorType(2);
    const auto before = image.data();
    camera.PrepareImage(image);
    EXPECT_EQ(lastError(camera), 0);
    EXPECT_EQ(image.data(), before) << "PrepareImage leaves the image to Grab";

    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(grab(camera, image), 0) << "frame " << frame;
        ASSERT_EQ(image.Width(), 101);
        ASSERT_EQ(image.Height(), 37);
        EXPECT_TRUE(allPixelsAre(image.data(), GetParam().level)) << "frame " << frame;
    }
    camera.Close();
}

INSTANTIATE_TEST_SUITE_P(Patterns, GstVideoTestPattern,
    testing::Values(PatternCase {"White", "white", 255}, PatternCase {"Black", "black", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GstVideoTest, DefaultsToFramesOf512By480)
{
    ASSERT_EQ(open("[Video]\nsource=videotestsrc\n"), 0) << camera.lastReason();
    image.Width(10);
    ASSERT_EQ(grab(camera, image), 0);
    EXPECT_EQ(image.Width(), 512);
    EXPECT_EQ(image.Height(), 480);
}

TEST_F(GstVideoTest, SmpteBarsAreNotUniform)
{
    // Guards against a copy that repeats one row or one byte: the bars vary along a row.
    ASSERT_EQ(
        open("[Video]\nSource=videotestsrc\nWidth=64\nHeight=48\n[Source]\npattern=smpte\n"), 0);
    ASSERT_EQ(grab(camera, image), 0);
    const auto* top = image.data().row(0);
    EXPECT_NE(top[0], top[63]);
    EXPECT_EQ(image.data().row(0)[5], image.data().row(10)[5]); // bars run down the image
}

struct FailureCase {
    const char* name;
    const char* ini; // null: no file at all
    VideoError expected;
};

class GstVideoOpenFailure : public GstVideoTest,
                            public testing::WithParamInterface<FailureCase> { };

TEST_P(GstVideoOpenFailure, ReportsItsCodeThenNothingIsOpen)
{
    const auto& failure = GetParam();
    if (failure.ini)
        camera.ConfigFile(folder.write("camera.ini", failure.ini));
    else
        camera.ConfigFile((folder.path() / "missing.ini").string());
    camera.Open();
    EXPECT_FALSE(camera.lastReason().empty());
    EXPECT_EQ(lastError(camera), code(failure.expected)) << failure.name;
    EXPECT_EQ(lastError(camera), 0) << "a check resets the code";

    image.data().row(0)[0] = 77;
    EXPECT_EQ(grab(camera, image), code(VideoError::NotOpen));
    EXPECT_EQ(image.data().row(0)[0], 77) << "a failed grab keeps the image";
    camera.Close();
    camera.Close();
    EXPECT_EQ(lastError(camera), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GstVideoOpenFailure,
    testing::Values(FailureCase {"MissingFile", nullptr, VideoError::ConfigFileMissing},
        FailureCase {"SyntaxError", "[Video]\nSource videotestsrc\n", VideoError::ConfigSyntax},
        FailureCase {"NoVideoSection", "[Source]\npattern=white\n", VideoError::ConfigSetting},
        FailureCase {"NoSource", "[Video]\nWidth=64\n", VideoError::ConfigSetting},
        FailureCase {
            "ZeroWidth", "[Video]\nSource=videotestsrc\nWidth=0\n", VideoError::ConfigSetting},
        FailureCase {"WidthNotANumber", "[Video]\nSource=videotestsrc\nWidth=64px\n",
            VideoError::ConfigSetting},
        FailureCase {"UnknownVideoSetting", "[Video]\nSource=videotestsrc\nWidht=64\n",
            VideoError::ConfigSetting},
        FailureCase {"UnknownSection", "[Video]\nSource=videotestsrc\n[Camera]\n",
            VideoError::ConfigSetting},
        FailureCase {"FolderWithoutReplay", "[Video]\nSource=videotestsrc\nFolder=..\n",
            VideoError::ConfigSetting},
        FailureCase {
            "UnknownElement", "[Video]\nSource=nosuchvideosrc\n", VideoError::UnknownSource},
        FailureCase {
            "FakesrcIsNoVideoSource", "[Video]\nSource=fakesrc\n", VideoError::NotVideoSource},
        FailureCase {
            "FilesrcIsNoVideoSource", "[Video]\nSource=filesrc\n", VideoError::NotVideoSource},
        FailureCase {
            "ConverterIsNoSource", "[Video]\nSource=videoconvert\n", VideoError::NotVideoSource},
        FailureCase {"UnknownProperty", "[Video]\nSource=videotestsrc\n[Source]\npatern=white\n",
            VideoError::UnknownProperty},
        FailureCase {"ReadOnlyProperty", "[Video]\nSource=v4l2src\n[Source]\ndevice-name=x\n",
            VideoError::PropertyNotWritable},
        FailureCase {"NumberDoesNotParse",
            "[Video]\nSource=videotestsrc\n[Source]\nnum-buffers=abc\n",
            VideoError::BadPropertyValue},
        FailureCase {"NumberOutOfRange", "[Video]\nSource=videotestsrc\n[Source]\nnum-buffers=-5\n",
            VideoError::BadPropertyValue},
        FailureCase {"UnknownEnumValue", "[Video]\nSource=videotestsrc\n[Source]\npattern=plaid\n",
            VideoError::BadPropertyValue},
        FailureCase {"MissingDevice", "[Video]\nSource=v4l2src\n[Source]\ndevice=/dev/video99\n",
            VideoError::DeviceFailure},
        FailureCase {"ReplayFolderMissing", "[Video]\nSource=files\nFolder=nowhere\n",
            VideoError::ReplayNoFiles},
        FailureCase {"ReplayFolderEmpty", "[Video]\nSource=files\nPattern=*.none\n",
            VideoError::ReplayNoFiles}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GstVideoTest, AFolderAsConfigurationFileIsUnreadable)
{
    camera.ConfigFile(folder.path().string());
    camera.Open();
    EXPECT_EQ(lastError(camera), code(VideoError::ConfigFileUnreadable));
}

TEST_F(GstVideoTest, NoConfigurationFileGivenIsMissing)
{
    camera.Open();
    EXPECT_EQ(lastError(camera), code(VideoError::ConfigFileMissing));
}

TEST_F(GstVideoTest, PrepareImageAndGrabBeforeOpenReportNotOpen)
{
    camera.PrepareImage(image);
    EXPECT_EQ(lastError(camera), code(VideoError::NotOpen));
    camera.Grab(image);
    EXPECT_EQ(lastError(camera), code(VideoError::NotOpen));
}

TEST_F(GstVideoTest, TheFirstFailureSinceTheLastCheckIsReported)
{
    camera.ConfigFile((folder.path() / "missing.ini").string());
    camera.Open();
    camera.PrepareImage(image);
    camera.Grab(image);
    EXPECT_EQ(lastError(camera), code(VideoError::ConfigFileMissing));
}

// A loaded image of its own size and format, unlike any camera frame.
ImageData loadedImage()
{
    ImageData loaded(40, 30, 8, 2);
    loaded.palette().assign(256, PaletteEntry {10, 20, 30});
    for (std::int32_t y = 0; y < loaded.height(); ++y)
        for (std::int32_t x = 0; x < loaded.width(); ++x)
            loaded.row(y)[x] = std::uint8_t(x * 7 + y);
    return loaded;
}

struct StoppedCameraCase {
    const char* name;
    const char* ini;
    VideoError expected;
};

class GstVideoStoppedCamera : public GstVideoTest,
                              public testing::WithParamInterface<StoppedCameraCase> { };

TEST_P(GstVideoStoppedCamera, AFailingGrabLeavesTheImageAsItWas)
{
    // A replay of one good frame followed by one the bitmap reader refuses.
    test::writeGreyBitmap(folder.path() / "a.bmp", 16, 12, [](int, int) { return 99; });
    folder.write("b.bmp", "BM this is no bitmap");
    ASSERT_EQ(open(GetParam().ini), 0) << camera.lastReason();
    ASSERT_EQ(grab(camera, image), 0) << "the camera's first frame";
    image.data() = loadedImage(); // then an image of another size is loaded from a file
    EXPECT_EQ(grab(camera, image), code(GetParam().expected));
    EXPECT_EQ(image.data(), loadedImage());
}

INSTANTIATE_TEST_SUITE_P(Cases, GstVideoStoppedCamera,
    testing::Values(StoppedCameraCase {"EndOfStream",
                        "[Video]\nSource=videotestsrc\nWidth=32\nHeight=24\n[Source]\n"
                        "pattern=white\nnum-buffers=1\n",
                        VideoError::EndOfStream},
        StoppedCameraCase {"UnreadableFrame", "[Video]\nSource=files\nWidth=32\nHeight=24\n",
            VideoError::ReplayBitmapUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GstVideoTest, AGrabThatTimesOutLeavesTheImageAsItWas)
{
    // As below: a 1 ms timeout on a live source of 30 frames a second times out soon.
    ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=32\nHeight=24\nTimeout=1\n[Source]\n"
                   "is-live=true\n"),
        0)
        << camera.lastReason();
    bool timedOut = false;
    for (int attempt = 0; attempt < 10 && !timedOut; ++attempt) {
        image.data() = loadedImage();
        const auto result = grab(camera, image);
        ASSERT_TRUE(result == 0 || result == code(VideoError::FrameTimeout)) << result;
        timedOut = result == code(VideoError::FrameTimeout);
        if (timedOut) {
            EXPECT_EQ(image.data(), loadedImage());
        }
    }
    EXPECT_TRUE(timedOut);
}

TEST_F(GstVideoTest, EndOfStreamIsReportedAndKeepsTheLastFrame)
{
    ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=32\nHeight=24\n[Source]\n"
                   "pattern=white\nnum-buffers=1\n"),
        0);
    ASSERT_EQ(grab(camera, image), 0);
    ASSERT_TRUE(allPixelsAre(image.data(), 255));
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(grab(camera, image), code(VideoError::EndOfStream));
        EXPECT_TRUE(allPixelsAre(image.data(), 255)) << "PrepareImage and a failed Grab keep it";
    }
}

TEST_F(GstVideoTest, NoFrameWithinTheTimeoutIsReportedAndIsNotFinal)
{
    // A live test pattern gives 30 frames a second. Right after a frame, the next one is ~33 ms
    // away, far beyond a 1 ms timeout; a few tries make a lucky hit practically impossible.
    ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=32\nHeight=24\nTimeout=1\n[Source]\n"
                   "is-live=true\n"),
        0)
        << camera.lastReason();
    bool timedOut = false;
    for (int attempt = 0; attempt < 10 && !timedOut; ++attempt) {
        const auto result = grab(camera, image);
        ASSERT_TRUE(result == 0 || result == code(VideoError::FrameTimeout)) << result;
        timedOut = result == code(VideoError::FrameTimeout);
    }
    EXPECT_TRUE(timedOut);

    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(grab(camera, image), 0) << "frames that come later are grabbed again";
}

TEST_F(GstVideoTest, OpenAgainReplacesTheOpenCamera)
{
    ASSERT_EQ(
        open("[Video]\nSource=videotestsrc\nWidth=16\nHeight=16\n[Source]\npattern=white\n"), 0);
    ASSERT_EQ(grab(camera, image), 0);
    ASSERT_EQ(
        open("[Video]\nSource=videotestsrc\nWidth=20\nHeight=10\n[Source]\npattern=black\n"), 0);
    ASSERT_EQ(grab(camera, image), 0);
    EXPECT_EQ(image.Width(), 20);
    EXPECT_TRUE(allPixelsAre(image.data(), 0));
}

TEST_F(GstVideoTest, CloseStopsTheCamera)
{
    ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=16\nHeight=16\n"), 0);
    camera.Close();
    EXPECT_EQ(grab(camera, image), code(VideoError::NotOpen));
    camera.Open();
    EXPECT_EQ(lastError(camera), 0) << "the same file opens again";
    EXPECT_EQ(grab(camera, image), 0);
}

// The address space this process uses now, in bytes.
rlim_t addressSpaceInUse()
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

TEST_F(GstVideoTest, FramesThatCannotBeAllocatedAreImageFailureNotAnAbort)
{
    // The address space is capped, which no other test may share.
    if (!test::inFreshProcess())
        return test::expectPassesInFreshProcess(std::chrono::seconds(120));
    // A small camera first, so that GStreamer, its plugins and its threads have their memory.
    ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=16\nHeight=16\n"), 0);
    ASSERT_EQ(grab(camera, image), 0);
    camera.Close();

    // Room for one and a half frames of 16384 x 16384 pixels: fewer than a running pipeline
    // holds at once, so GLib would end the process at its first frame but one.
    const rlim_t frame = rlim_t(16384) * 16384;
    const rlimit cap {addressSpaceInUse() + frame * 3 / 2, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
    camera.ConfigFile(
        folder.write("big.ini", "[Video]\nSource=videotestsrc\nWidth=16384\nHeight=16384\n"));
    camera.Open();
    EXPECT_NE(camera.lastReason().find("memory ran out"), std::string::npos) << camera.lastReason();
    EXPECT_EQ(lastError(camera), code(VideoError::ImageFailure));
    image.data().row(0)[0] = 42;
    EXPECT_EQ(grab(camera, image), code(VideoError::NotOpen));
    EXPECT_EQ(image.data().row(0)[0], 42);
}

// The objects the leak tracer saw created and not yet finalised since its previous report, as
// the text of their entries. Asked only while no pipeline runs: the tracer walks the objects
// without locking them.
std::vector<std::string> liveGstObjects(GstTracer* leaks)
{
    GstStructure* report = nullptr;
    g_signal_emit_by_name(leaks, "get-live-objects", &report);
    const GValue* list = gst_structure_get_value(report, "live-objects-list");
    std::vector<std::string> objects;
    for (guint i = 0; i < gst_value_list_get_size(list); ++i) {
        const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, i));
        gchar* text = gst_structure_to_string(entry);
        objects.emplace_back(text);
        g_free(text);
    }
    gst_structure_free(report);
    return objects;
}

TEST_F(GstVideoTest, RepeatedOpenAndCloseLeaveNoGStreamerObjectAlive)
{
    // GStreamer's leak tracer only attaches when GStreamer starts, so this test needs a process
    // in which nothing has started it yet: CTest runs each test alone; a run of the whole
    // binary runs this test again in a process of its own.
    if (gst_is_initialized()) {
        ASSERT_FALSE(test::inFreshProcess()) << "GStreamer started before the test";
        test::expectPassesInFreshProcess(std::chrono::seconds(120));
        return;
    }
    setenv("GST_TRACERS", "leaks", 1);
    gst_init(nullptr, nullptr);
    GList* tracers = gst_tracing_get_active_tracers();
    ASSERT_NE(tracers, nullptr);
    auto* leaks = GST_TRACER(tracers->data);

    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=16\nHeight=16\n"), 0);
        ASSERT_EQ(grab(camera, image), 0);
        camera.Close();
        // Failing Opens build part of a pipeline before they give up.
        EXPECT_EQ(open("[Video]\nSource=v4l2src\n[Source]\ndevice=/dev/video99\n"),
            code(VideoError::DeviceFailure));
        camera.Close();
        EXPECT_EQ(open("[Video]\nSource=videotestsrc\n[Source]\nnum-buffers=abc\n"),
            code(VideoError::BadPropertyValue));
        // Open on an open camera closes it first.
        ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=16\nHeight=16\n"), 0);
        ASSERT_EQ(open("[Video]\nSource=videotestsrc\nWidth=16\nHeight=16\n"), 0);
        camera.Close();
    }
    // The threads of GStreamer's task pool drop their last reference to a stopped task a
    // moment after the pipeline has stopped; this waits for them, as GStreamer's own tests do.
    gst_task_cleanup_all();
    EXPECT_EQ(liveGstObjects(leaks), std::vector<std::string> {});

    // The tracer does see a live element. GStreamer 1.22's report releases a reference of each
    // object it lists without having taken one, so the probe's reference is left to it.
    gst_object_ref_sink(gst_element_factory_make("videoconvert", nullptr));
    EXPECT_FALSE(liveGstObjects(leaks).empty());
    g_list_free_full(tracers, gst_object_unref);
}

} // namespace
} // namespace qel
