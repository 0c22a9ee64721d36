/*
 * Turns a video INI file into checked settings, or into the first failure found. load() parses the
 * file and maps the parser's status to an error; from() sorts the sections, reads [Video] entry by
 * entry, then applies the rules that depend on whether the source is a replay or a camera. Values
 * gather in a local object that is returned only once all checks have passed, so a caller never
 * gets half-read settings.
 */
#include "imaging/core/camera/VideoSettings.h"

#include "support/VisibleText.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace qel {

namespace {

constexpr std::int32_t maxTimeoutMs = 600000; // ten minutes: anything longer is a typing slip

// Gives the value checks one message form: the file, the line, then the reason. The path goes
// through visibleText before it is quoted.
VideoFailure settingError(const std::string& iniPath, int line, const std::string& why)
{
    return {VideoError::ConfigSetting,
        "\"" + visibleText(iniPath) + "\", line " + std::to_string(line) + ": " + why};
}

// A whole decimal number between low and high, nothing else.
std::optional<std::int32_t> numberIn(const std::string& text, std::int32_t low, std::int32_t high)
{
    std::int32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks and takes no plus sign, and it reports empty or overflowing text
    // as an error. It stops quietly at the first character that is no digit, so "512px" is caught
    // by stop != end.
    if (error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

bool VideoSettings::isCameraElement() const
{
    return std::find(cameraElements.begin(), cameraElements.end(), source) != cameraElements.end();
}

std::string VideoSettings::allowedSources()
{
    std::string list;
    for (const auto element : cameraElements)
        list += std::string(element) + ", ";
    // Drops the ", " after the last element; this needs cameraElements to hold at least one name.
    list.resize(list.size() - 2);
    return list + " or " + std::string(replaySource);
}

std::variant<VideoSettings, VideoFailure> VideoSettings::load(const std::string& iniPath)
{
    // [Calibration] is the measurement's (the scale of the camera's images); the camera starts
    // up whatever it holds.
    constexpr std::string_view calibrationSection = "Calibration";
    // The span points at the local constant, which outlives the call.
    const auto ini = IniFile::load(iniPath, std::span(&calibrationSection, 1));
    switch (ini.status()) {
    case IniFile::Status::Ok:
        return from(ini, iniPath);
    case IniFile::Status::FileMissing:
        return VideoFailure {VideoError::ConfigFileMissing, ini.error()};
    case IniFile::Status::FileUnreadable:
        return VideoFailure {VideoError::ConfigFileUnreadable, ini.error()};
    case IniFile::Status::SyntaxError:
        // A syntax error leaves the switch for the return below it, which also gives the function
        // a result after the switch.
        break;
    }
    return VideoFailure {VideoError::ConfigSyntax, ini.error()};
}

std::variant<VideoSettings, VideoFailure> VideoSettings::from(
    const IniFile& ini, const std::string& iniPath)
{
    VideoSettings settings;
    // Both point into ini, and null means that the section is absent: [Video] is required,
    // [Source] is optional.
    const IniSection* video = nullptr;
    const IniSection* properties = nullptr;
    for (const auto& section : ini.sections()) {
        if (IniFile::sameName(section.name, "Video"))
            video = &section;
        else if (IniFile::sameName(section.name, "Source"))
            properties = &section;
        else if (!IniFile::sameName(section.name, "Calibration")) // the measurement's
            return settingError(iniPath, section.line,
                "unknown section [" + section.name
                    + "] (expected [Video], [Source] and [Calibration])");
    }
    if (!video)
        return VideoFailure {
            VideoError::ConfigSetting, "\"" + visibleText(iniPath) + "\" has no [Video] section"};

    const auto* source = video->find("Source");
    // An empty Source= is reported at its own line; a missing one has no line, so the section's is
    // given.
    if (!source || source->value.empty())
        return settingError(iniPath, source ? source->line : video->line,
            "[Video] needs Source= (" + allowedSources() + ")");
    // Any non-empty name is accepted here; isCameraElement() is the separate test against the list
    // of elements.
    settings.source = source->value;

    // Kept as entries rather than values, so that the checks after the loop can tell an absent key
    // from an empty one and name its line.
    const IniEntry* folder = nullptr;
    const IniEntry* pattern = nullptr;
    for (const auto& entry : video->entries) {
        // Width and Height share this check. The side is written only on success, and a key that
        // is absent leaves the default of 512 or 480.
        auto sideOrFail = [&](std::int32_t& side) -> std::optional<VideoFailure> {
            const auto value = numberIn(entry.value, 1, maxSide);
            if (!value)
                return settingError(iniPath, entry.line,
                    entry.key + "=" + entry.value + " is not a whole number from 1 to "
                        + std::to_string(maxSide));
            side = *value;
            return std::nullopt;
        };
        if (IniFile::sameName(entry.key, "Source")) {
            // Already read above, but it must be recognised here or it would end up as an unknown
            // setting.
            continue;
        } else if (IniFile::sameName(entry.key, "Width")) {
            if (auto failure = sideOrFail(settings.width))
                return *failure;
        } else if (IniFile::sameName(entry.key, "Height")) {
            if (auto failure = sideOrFail(settings.height))
                return *failure;
        } else if (IniFile::sameName(entry.key, "Timeout")) {
            const auto value = numberIn(entry.value, 1, maxTimeoutMs);
            if (!value)
                return settingError(iniPath, entry.line,
                    "Timeout=" + entry.value + " is not a number of milliseconds from 1 to "
                        + std::to_string(maxTimeoutMs));
            settings.timeoutMs = *value;
        } else if (IniFile::sameName(entry.key, "Folder")) {
            folder = &entry;
        } else if (IniFile::sameName(entry.key, "Pattern")) {
            pattern = &entry;
        } else {
            return settingError(iniPath, entry.line,
                "unknown setting \"" + entry.key
                    + "\" in [Video] (expected Source, Width, Height, Timeout, Folder, Pattern)");
        }
    }

    if (settings.isReplay()) {
        // A [Source] section without entries is harmless to a replay and passes.
        if (properties && !properties->entries.empty())
            return settingError(iniPath, properties->line,
                "[Source] holds element properties, which a replay of files has none of");
        const std::filesystem::path iniFolder = std::filesystem::path(iniPath).parent_path();
        const std::filesystem::path relative = folder ? folder->value : std::string(".");
        // With the INI file at /data/cam/video.ini, Folder=../shots gives /data/cam/../shots,
        // normalised to /data/shots. An absolute Folder= replaces the INI file's folder
        // altogether, and without Folder= the bitmaps are looked for beside the INI file.
        settings.folder = (iniFolder / relative).lexically_normal().string();
        if (pattern) {
            // The pattern is compared with bare file names, so one that holds a slash could not
            // match. Without Pattern= the default *.bmp stays.
            if (pattern->value.empty() || pattern->value.find('/') != std::string::npos)
                return settingError(
                    iniPath, pattern->line, "Pattern= must be a file name pattern such as *.bmp");
            settings.pattern = pattern->value;
        }
    } else {
        // When both keys are present, Folder= is the one reported. Even an empty value counts,
        // since the test is on the entry.
        if (const auto* replayOnly = folder ? folder : pattern)
            return settingError(
                iniPath, replayOnly->line, replayOnly->key + "= belongs to Source=files only");
        // Copied, so the settings do not depend on the parsed file after this call.
        if (properties)
            settings.sourceProperties = properties->entries;
    }
    return settings;
}

} // namespace qel
