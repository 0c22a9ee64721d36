// The camera opens only the allowed camera elements, whatever else GStreamer has installed.
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/image/MemoryImage.h"

#include "VideoTestFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qel {
namespace {

struct RefusedCase {
    const char* name;
    const char* ini;
    // Failure output shows the case's name rather than the bytes of its pointers.
    friend void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }
};

class VideoSourceRefused : public testing::TestWithParam<RefusedCase> { };

// The code expected is NotVideoSource, not UnknownSource, which the test further down expects for
// a name that is neither installed nor allowed. The refused elements are real GStreamer ones, so a
// case depends on its element being installed.
TEST_P(VideoSourceRefused, IsNoVideoSourceAndTheReasonListsTheAllowedOnes)
{
    test::ScratchFolder folder;
    GstVideo camera;
    camera.ConfigFile(folder.write("camera.ini", GetParam().ini));
    camera.Open();
    // Taken as a copy right after Open, because the calls further down put another error in its
    // place.
    const std::string reason = camera.lastReason();
    std::int32_t code = 0;
    camera.GetLastError(code);
    EXPECT_EQ(code, std::int32_t(VideoError::NotVideoSource)) << reason;
    EXPECT_NE(
        reason.find("v4l2src, aravissrc, videotestsrc, libcamerasrc or files"), std::string::npos)
        << reason;

    // A refused Open must leave the camera closed. Preparing an image then reports NotOpen, so the
    // code changes from the one that Open gave.
    MemoryImage image;
    camera.PrepareImage(image);
    camera.GetLastError(code);
    EXPECT_EQ(code, std::int32_t(VideoError::NotOpen));
}

// Each of these passes a "Source" and "Video" class filter, or is a plain source that would
// read a file.
INSTANTIATE_TEST_SUITE_P(Cases, VideoSourceRefused,
    testing::Values(
        // Its location is a printf format: "%s%s" crashed the start-up.
        RefusedCase {"ImageSequenceWithAFormat",
            "[Video]\nSource=imagesequencesrc\n[Source]\nlocation=%s%s%s%n\n"},
        RefusedCase {"ScreenCapture", "[Video]\nSource=ximagesrc\n"},
        RefusedCase {"FileSource", "[Video]\nSource=filesrc\n[Source]\nlocation=/etc/passwd\n"},
        RefusedCase {"FakeSource", "[Video]\nSource=fakesrc\n"},
        RefusedCase {"ApplicationSource", "[Video]\nSource=appsrc\n"},
        RefusedCase {"Converter", "[Video]\nSource=videoconvert\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoSourceAllowed, NotInstalledAndNotAllowedIsUnknownAndListsTheAllowedOnes)
{
    test::ScratchFolder folder;
    GstVideo camera;
    // No GStreamer element has this name, so there is nothing to judge as a video source. The code
    // differs from that of the refused cases, yet the reason still helps with the allowed names.
    camera.ConfigFile(folder.write("camera.ini", "[Video]\nSource=nosuchsrc\n"));
    camera.Open();
    const std::string reason = camera.lastReason();
    std::int32_t code = 0;
    camera.GetLastError(code);
    EXPECT_EQ(code, std::int32_t(VideoError::UnknownSource)) << reason;
    // The end of the list is enough here; the refused cases check it in full.
    EXPECT_NE(reason.find("libcamerasrc or files"), std::string::npos) << reason;
}

TEST(VideoSourceAllowed, TheTestPatternOpens)
{
    // The counterpart to the refusals: an allowed source must get through with code 0. The
    // [Source] section sets is-live, a property of videotestsrc, which makes it pace its frames
    // like a camera.
    test::ScratchFolder folder;
    GstVideo camera;
    camera.ConfigFile(folder.write("camera.ini",
        "[Video]\nSource=videotestsrc\nWidth=16\nHeight=8\n[Source]\nis-live=true\n"));
    camera.Open();
    std::int32_t code = 0;
    camera.GetLastError(code);
    EXPECT_EQ(code, 0) << camera.lastReason();
    camera.Close();
}

} // namespace
} // namespace qel
