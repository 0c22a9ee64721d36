#pragma once

#include "imaging/core/bitmap/BmpError.h"
#include "imaging/core/camera/VideoFrameSource.h"
#include "support/IniFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qel {

// The settings of a video configuration file (the format is described in GstVideo.h).
struct VideoSettings {
    static constexpr std::string_view replaySource = "files";
    // The GStreamer elements a camera may be built on: cameras and the test pattern. Any other
    // source could read or write files, capture the screen or take text the element turns into
    // a printf format (imagesequencesrc's location), none of which a camera needs.
    static constexpr std::array<std::string_view, 4> cameraElements {
        "v4l2src", "aravissrc", "videotestsrc", "libcamerasrc"};
    // The largest Width and Height: the bitmap codec's, so every frame can be saved and read back.
    static constexpr std::int32_t maxSide = maxBmpSide;

    std::string source; // a GStreamer element factory name, or "files"
    std::int32_t width = 512;
    std::int32_t height = 480;
    std::int32_t timeoutMs = 2000;
    std::vector<IniEntry> sourceProperties; // [Source], in file order
    std::string folder; // replay: the bitmaps' folder, resolved against the INI file's folder
    std::string pattern = "*.bmp"; // replay

    bool isReplay() const { return IniFile::sameName(source, replaySource); }
    // Whether the source is one of cameraElements (GStreamer's names are case-sensitive).
    bool isCameraElement() const;
    // The sources a configuration may name, for messages: "v4l2src, ..., libcamerasrc or files".
    static std::string allowedSources();

    // Reads the file at a path; its [Calibration] section, if any, is left unread (see
    // readCalibration), so that no mistake in it stops the camera. Failures: ConfigFileMissing,
    // ConfigFileUnreadable,
    // ConfigSyntax, ConfigSetting.
    static std::variant<VideoSettings, VideoFailure> load(const std::string& iniPath);
    // Interprets a parsed file; iniPath only anchors a relative Folder=.
    static std::variant<VideoSettings, VideoFailure> from(
        const IniFile& ini, const std::string& iniPath);
};

} // namespace qel
