// The settings of a video configuration file: the frame size limits and the allowed sources.
#include "imaging/core/camera/VideoSettings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace qel {
namespace {

std::variant<VideoSettings, VideoFailure> settingsOf(const std::string& text)
{
    const auto ini = IniFile::parse(text);
    EXPECT_TRUE(ini.ok()) << ini.error();
    return VideoSettings::from(ini, "/cameras/camera.ini");
}

struct SideCase {
    const char* name;
    const char* video; // the [Video] lines after Source=
    bool accepted;
    friend void PrintTo(const SideCase& row, std::ostream* os) { *os << row.name; }
};

class VideoSettingsSide : public testing::TestWithParam<SideCase> { };

// The bitmap codec's largest side, so that any frame can be saved and read back.
TEST_P(VideoSettingsSide, StopsAtTheBitmapCodecsLargestSide)
{
    const auto loaded
        = settingsOf(std::string("[Video]\nSource=videotestsrc\n") + GetParam().video);
    if (GetParam().accepted) {
        EXPECT_TRUE(std::holds_alternative<VideoSettings>(loaded));
        return;
    }
    ASSERT_TRUE(std::holds_alternative<VideoFailure>(loaded));
    const auto& failure = std::get<VideoFailure>(loaded);
    EXPECT_EQ(failure.code, VideoError::ConfigSetting);
    EXPECT_NE(failure.reason.find("from 1 to 16384"), std::string::npos) << failure.reason;
    EXPECT_NE(failure.reason.find("line 3"), std::string::npos) << failure.reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoSettingsSide,
    testing::Values(SideCase {"Width16384", "Width=16384\n", true},
        SideCase {"Height16384", "Height=16384\n", true},
        SideCase {"Width16385", "Width=16385\n", false},
        SideCase {"Height16385", "Height=16385\n", false},
        SideCase {"Width32768", "Width=32768\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoSettings, TheLargestSideIsTheBitmapCodecs)
{
    static_assert(VideoSettings::maxSide == 16384);
    EXPECT_EQ(VideoSettings::maxSide, maxBmpSide);
}

TEST(VideoSettings, KnowsTheCameraElementsByTheirExactNames)
{
    VideoSettings settings;
    for (const char* element : {"v4l2src", "aravissrc", "videotestsrc", "libcamerasrc"}) {
        settings.source = element;
        EXPECT_TRUE(settings.isCameraElement()) << element;
    }
    for (const char* element :
        {"imagesequencesrc", "ximagesrc", "filesrc", "V4L2SRC", "v4l2src ", "files", ""}) {
        settings.source = element;
        EXPECT_FALSE(settings.isCameraElement()) << element;
    }
    EXPECT_EQ(
        VideoSettings::allowedSources(), "v4l2src, aravissrc, videotestsrc, libcamerasrc or files");
}

TEST(VideoSettings, AReasonShowsControlCharactersOfThePath)
{
    const auto loaded = VideoSettings::from(IniFile::parse("[Camera]\n"), "/a\x1b]0;x\x07/c.ini");
    ASSERT_TRUE(std::holds_alternative<VideoFailure>(loaded));
    const auto& reason = std::get<VideoFailure>(loaded).reason;
    EXPECT_NE(reason.find("/a\\x1b]0;x\\x07/c.ini"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\x1b'), std::string::npos) << reason;
}

} // namespace
} // namespace qel
