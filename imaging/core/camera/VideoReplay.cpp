/*
 * Turns a folder of bitmaps into an endless sequence of frames. start() lists the folder once and
 * keeps the sorted paths of the files whose names match the pattern; grab() walks that list with
 * m_next and loads one file per call through the reader. start() must have succeeded before
 * grab(), which relies on a non-empty list.
 */
#include "imaging/core/camera/VideoReplay.h"

#include "imaging/core/image/MemoryImage.h"
#include "support/AsciiCase.h"

#include <algorithm>
#include <filesystem>

namespace qel {

bool VideoReplay::matches(std::string_view pattern, std::string_view name)
{
    // Greedy matching with one backtrack point: the last "*" seen.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size()
            && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (star != std::string_view::npos) {
            // Let the star take one more character and retry what follows it. "a*b" on "axbb"
            // first pairs b with the third character, runs out of pattern, comes back here and
            // ends on the last b.
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing
    // here.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

VideoReplay::VideoReplay(const VideoSettings& settings, std::unique_ptr<QelFileAccess> reader)
    : m_settings(settings)
    , m_reader(std::move(reader))
{
}

VideoStatus VideoReplay::start()
{
    namespace fs = std::filesystem;
    const auto& folder = m_settings.folder;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return videoFailure(VideoError::ReplayNoFiles,
            "the replay folder \"" + folder + "\" cannot be listed: " + error.message());
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error)
            return videoFailure(VideoError::ReplayNoFiles,
                "the replay folder \"" + folder + "\" cannot be listed: " + error.message());
        const auto name = entries->path().filename().string();
        // Hidden files are left out, as the file lists do.
        if (name.starts_with('.') || !entries->is_regular_file(error))
            continue;
        if (matches(m_settings.pattern, name))
            m_files.push_back(entries->path().string());
    }
    if (m_files.empty())
        return videoFailure(VideoError::ReplayNoFiles,
            "the replay folder \"" + folder + "\" holds no file matching \"" + m_settings.pattern
                + "\"");
    // Directory order is unspecified. The paths share their folder, so this orders by name,
    // character by character: "10.bmp" comes before "2.bmp".
    std::sort(m_files.begin(), m_files.end());
    return std::nullopt;
}

VideoStatus VideoReplay::grab(ImageData& image)
{
    const auto& path = m_files[m_next];
    // Of three files, index 2 is followed by (2 + 1) % 3 = 0.
    m_next = (m_next + 1) % m_files.size();

    MemoryImage frame;
    std::int32_t code = 0;
    m_reader->FilePath(path);
    m_reader->LoadImage(frame);
    m_reader->GetLastError(code);
    if (code != 0)
        return videoFailure(VideoError::ReplayBitmapUnreadable,
            "the bitmap reader failed on \"" + path + "\" with code " + std::to_string(code));
    if (!frame.data().isGrey8())
        return videoFailure(VideoError::ReplayNotGrey8,
            "\"" + path + "\" is no 8-bit grey bitmap (" + std::to_string(frame.BitsPerPixel())
                + " bits per pixel, colour type " + std::to_string(frame.ColorType()) + ")");
    // Reached only after both checks, so a failed grab leaves the caller's image as it was.
    image.swap(frame.data());
    image.palette().clear();
    return std::nullopt;
}

} // namespace qel
