#pragma once

#include "imaging/core/QelFileAccess.h"
#include "imaging/core/camera/VideoFrameSource.h"
#include "imaging/core/camera/VideoSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace qel {

// A camera that replays a folder of 8-bit grey bitmaps: each grab reads the next file in name
// order with the bitmap reader, starting again after the last. A file that fails still moves
// the replay on, as a camera's next frame would.
class VideoReplay final : public VideoFrameSource {
public:
    // The reader is used through its interface; the replay owns it.
    VideoReplay(const VideoSettings& settings, std::unique_ptr<QelFileAccess> reader);

    // Lists the folder. Failure: ReplayNoFiles.
    VideoStatus start();
    // Failures: ReplayBitmapUnreadable, ReplayNotGrey8.
    VideoStatus grab(ImageData& image) override;
    // Nothing runs between grabs: never fails.
    VideoStatus stop() override { return std::nullopt; }

    // The files that will be replayed, in order (full paths).
    const std::vector<std::string>& files() const { return m_files; }

    // Whether a file name matches a pattern of "*" and "?", ASCII letters in either case.
    static bool matches(std::string_view pattern, std::string_view name);

private:
    VideoSettings m_settings;
    std::unique_ptr<QelFileAccess> m_reader;
    std::vector<std::string> m_files;
    std::size_t m_next = 0;
};

} // namespace qel
