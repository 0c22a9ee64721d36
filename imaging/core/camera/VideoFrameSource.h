#pragma once

#include "imaging/core/camera/VideoError.h"
#include "imaging/core/image/ImageData.h"
#include "support/Failure.h"

#include <optional>
#include <string>
#include <utility>

namespace qel {

// Why a camera call failed: the code GetLastError reports and a one-line reason for people.
using VideoFailure = Failure<VideoError>;

// nullopt on success.
using VideoStatus = std::optional<VideoFailure>;

inline VideoStatus videoFailure(VideoError code, std::string reason)
{
    return VideoFailure {code, std::move(reason)};
}

// Where the camera's frames come from: a GStreamer pipeline or a folder of bitmaps. A source
// is open for its whole life; destroying it closes it.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    // Puts the next frame into the image, which becomes 8-bit grey of the frame's size. On
    // failure the image is unchanged.
    virtual VideoStatus grab(ImageData& image) = 0;
    // Ends the delivery of frames within a bound the source documents, so that closing a
    // camera never hangs; a failure says why the source could not be stopped in time.
    virtual VideoStatus stop() = 0;
};

} // namespace qel
