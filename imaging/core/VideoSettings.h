#pragma once

#include "imaging/core/IniFile.h"
#include "imaging/core/VideoFrameSource.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qel {

// The settings of a video configuration file (the format is described in GstVideo.h).
struct VideoSettings {
    static constexpr std::string_view replaySource = "files";

    std::string source; // a GStreamer element factory name, or "files"
    std::int32_t width = 512;
    std::int32_t height = 480;
    std::int32_t timeoutMs = 2000;
    std::vector<IniEntry> sourceProperties; // [Source], in file order
    std::string folder; // replay: the bitmaps' folder, resolved against the INI file's folder
    std::string pattern = "*.bmp"; // replay

    bool isReplay() const { return IniFile::sameName(source, replaySource); }

    // Reads the file at a path. Failures: ConfigFileMissing, ConfigFileUnreadable,
    // ConfigSyntax, ConfigSetting.
    static std::variant<VideoSettings, VideoFailure> load(const std::string& iniPath);
    // Interprets a parsed file; iniPath only anchors a relative Folder=.
    static std::variant<VideoSettings, VideoFailure> from(
        const IniFile& ini, const std::string& iniPath);
};

} // namespace qel
