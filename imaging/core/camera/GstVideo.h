#pragma once

#include "imaging/core/QelVideo.h"
#include "imaging/core/camera/VideoError.h"
#include "imaging/core/image/ImageData.h"
#include "support/Failure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qel {

class VideoFrameSource;

// The camera component on GStreamer 1.22.
//
// The video configuration file is an INI file (see IniFile.h for the syntax):
//
//   [Video]
//   Source=v4l2src      ; v4l2src, aravissrc, videotestsrc, libcamerasrc, or "files" (replay)
//   Width=512           ; size of the frames delivered to the image (default 512 x 480),
//   Height=480          ; each from 1 to 16384, the bitmap codec's largest side
//   Timeout=2000        ; ms to wait for each frame (default 2000); Open waits at least 5 s
//   [Source]
//   device=/dev/video0  ; properties of the source element, in GStreamer's notation
//
// Source= names one of an allow-list of camera elements, never any element whose class says
// "Source/Video": others read files, capture the screen or turn a property into a printf
// format. The file is read only when it is a regular file of at most 1 MiB (IniFile.h); text of
// the file or its path that a reason quotes has its control characters made visible.
//
// With a GStreamer source, Open builds source ! videoconvert ! videoscale ! GRAY8 of the set
// size ! appsink from element factories and starts it (with jpegdec after a source that gives
// JPEG alone). The appsink keeps only the newest frame and does not wait on the clock, so Grab
// always gets the latest image the camera has taken. Frames are full-range grey (0 black, 255
// white) from every source: the video-range luma of YUV cameras (16..235) is stretched to it.
//
// Time: no call waits on the camera without a bound, even when its driver or streaming thread
// never answers. Close returns within 5 s; Open within the longer of Timeout and 5 s, plus
// 1 s, plus the 5 s of a Close when the start failed and those of the Close of a camera that
// was open; Grab within Timeout. A pipeline that does not stop within its 5 s is left to a
// background thread, which stops and frees it whenever GStreamer lets it, and the call
// reports DeviceFailure.
//
// With Source=files the camera replays bitmaps: Folder= (relative to the INI file's folder;
// default the INI file's folder) and Pattern= (default *.bmp, matched case-insensitively)
// choose the files, and each Grab reads the next one in name order with the bitmap reader,
// cycling. Each frame keeps its bitmap's size; Width and Height give only the size that
// PrepareImage prepares before the first frame. Every file must be an 8-bit grey bitmap.
//
// Failure: every call records the first failure since the previous GetLastError, which
// reports it (VideoError above) and resets to 0. The reason's text goes to standard error, for
// whoever started the program from a terminal. A failed PrepareImage or Grab leaves the
// image as it was: its size, its format and its pixels. No call throws.
class GstVideo final : public QelVideo {
public:
    GstVideo();
    ~GstVideo() override;
    GstVideo(const GstVideo&) = delete;
    GstVideo& operator=(const GstVideo&) = delete;

    void ConfigFile(const std::string& path) override;
    // Reads the configuration file and starts the camera; an open camera is closed first.
    void Open() override;
    // Stops the camera and frees it, within 5 s (see Time above). Harmless when nothing is open.
    void Close() override;
    // Gets the memory of the next frame ready, of the frame size, in the camera's own buffer;
    // the image itself is left as it is, so that a Grab that then fails keeps showing it.
    void PrepareImage(QelImage& image) override;
    // Waits up to Timeout for the newest frame; only when one has arrived whole does the image
    // become an 8-bit grey image of the frame's size holding it.
    void Grab(QelImage& image) override;
    void GetLastError(std::int32_t& code) override;

    // The reason of the first failure since the previous GetLastError; empty when none.
    const std::string& lastReason() const override;

private:
    void fail(VideoError code, const std::string& reason);
    void stopAndReport(VideoFrameSource& source);

    std::string m_configPath;
    std::unique_ptr<VideoFrameSource> m_source;
    ImageData m_frame; // the next frame, swapped into the image when it has arrived
    std::int32_t m_frameWidth = 512;
    std::int32_t m_frameHeight = 480;
    std::optional<Failure<VideoError>> m_firstFailure; // since the previous GetLastError
};

} // namespace qel
