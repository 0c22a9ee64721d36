// The settings of a video configuration file: the frame size limits and the allowed sources.
#include "imaging/core/camera/VideoSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <ostream>
#include <string>
#include <variant>

namespace qel {
namespace {

// Takes the text from memory, so no file is needed. A parse error is recorded but does not stop
// the helper: the settings are still read and the caller gets their result.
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
    // Lets GoogleTest print a case by its name; without it the struct would be shown as raw bytes.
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

// The limit is inclusive: 16384 passes and 16385 is the first refused. Each case sets one side
// only, so width and height are shown to be checked separately.
INSTANTIATE_TEST_SUITE_P(Cases, VideoSettingsSide,
    testing::Values(SideCase {"Width16384", "Width=16384\n", true},
        SideCase {"Height16384", "Height=16384\n", true},
        SideCase {"Width16385", "Width=16385\n", false},
        SideCase {"Height16385", "Height=16385\n", false},
        SideCase {"Width32768", "Width=32768\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoSettings, TheLargestSideIsTheBitmapCodecs)
{
    // The number is pinned when compiling, and the next line ties it to the bitmap codec's limit.
    // Whoever changes the limit must also change the "from 1 to 16384" text and the cases above.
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
    // Near misses: other GStreamer sources, another case, a trailing space and an empty name.
    // "files" is an allowed source but selects the bitmap replay, so it is no camera element even
    // though the list below ends with it.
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
    // The text has no [Video] section, so reading it fails and yields a reason that names the
    // path. The path holds an escape (0x1b) and a bell (0x07), which a terminal could obey if they
    // were printed raw.
    const auto loaded = VideoSettings::from(IniFile::parse("[Camera]\n"), "/a\x1b]0;x\x07/c.ini");
    ASSERT_TRUE(std::holds_alternative<VideoFailure>(loaded));
    const auto& reason = std::get<VideoFailure>(loaded).reason;
    // The doubled backslash stands for visible characters: the reason spells out \x1b as four of
    // them, and the next check makes sure that the raw byte is gone.
    EXPECT_NE(reason.find("/a\\x1b]0;x\\x07/c.ini"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\x1b'), std::string::npos) << reason;
}

struct CalibrationSectionCase {
    const char* name;
    const char* section; // a [Calibration] section, well formed or not
    friend void PrintTo(const CalibrationSectionCase& row, std::ostream* os) { *os << row.name; }
};

class VideoSettingsCalibration : public testing::TestWithParam<CalibrationSectionCase> { };

// The scale of the camera's images is the measurement's business: whatever the section holds,
// before, between or after the camera's sections, the camera's settings are read the same.
TEST_P(VideoSettingsCalibration, LeavesTheSectionToTheMeasurement)
{
    // The folder is shared by the cases and may exist already, which create_directories accepts.
    const auto folder = std::filesystem::path(testing::TempDir()) / "qel-video-calibration";
    std::filesystem::create_directories(folder);
    const std::string video = "[Video]\nSource=videotestsrc\nWidth=320\n";
    const std::string source = "[Source]\npattern=ball\n";
    const std::string section = GetParam().section;
    // In the last order a malformed section directly follows [Source]. If its broken header were
    // not seen as a new section, its MicrometresPerPixel line would count as a second source
    // property and the size check below would fail.
    for (const std::string& text :
        {section + video + source, video + section + source, video + source + section}) {
        SCOPED_TRACE(text);
        // One file per case: the cases may run at the same time.
        const auto path = (folder / (std::string(GetParam().name) + ".ini")).string();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before load opens the file. Each of the three orders truncates the one before.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const auto loaded = VideoSettings::load(path);
        // The message is evaluated only when the check fails. Otherwise std::get would throw,
        // since the variant then holds the settings.
        ASSERT_TRUE(std::holds_alternative<VideoSettings>(loaded))
            << std::get<VideoFailure>(loaded).reason;
        const auto& settings = std::get<VideoSettings>(loaded);
        EXPECT_EQ(settings.source, "videotestsrc");
        EXPECT_EQ(settings.width, 320);
        // Must end the test on failure, because the next line reads element 0.
        ASSERT_EQ(settings.sourceProperties.size(), 1U);
        EXPECT_EQ(settings.sourceProperties[0].value, "ball");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoSettingsCalibration,
    testing::Values(CalibrationSectionCase {"WellFormed",
                        "[Calibration]\nMicrometresPerPixel=0.65\nMethod=measured\n"
                        "Reference=Stage micrometer ; certificate\nDate=2026-12-24\n"},
        CalibrationSectionCase {"NotASetting", "[Calibration]\nMicrometresPerPixel 0.65\n"},
        CalibrationSectionCase {"UnclosedHeader", "[Calibration\nMicrometresPerPixel=0.65\n"},
        CalibrationSectionCase {"KeyTwice", "[calibration]\nDate=x\ndate=y\n"},
        CalibrationSectionCase {"ControlCharacter", "[Calibration]\nReference=a\x01b\n"},
        CalibrationSectionCase {"GivenTwice", "[Calibration]\n=\n[Calibration]\nx\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoSettings, AnotherUnknownSectionIsStillAMistake)
{
    // Only the exact section is left alone, not names that resemble it. settingsOf expects the
    // parse itself to succeed, so the refusal comes from VideoSettings::from.
    const auto loaded = settingsOf("[Video]\nSource=videotestsrc\n[Calibrate]\n");
    ASSERT_TRUE(std::holds_alternative<VideoFailure>(loaded));
    EXPECT_NE(std::get<VideoFailure>(loaded).reason.find("line 3"), std::string::npos);
}

} // namespace
} // namespace qel
