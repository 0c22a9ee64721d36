#pragma once

#include "imaging/core/image/ImageData.h"
#include "imaging/core/QelVideo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class VideoFrameSource;

// Error codes of GstVideo, as GetLastError reports them. 0 is success; the values are stable.
enum class VideoError : std::int32_t {
    None = 0,
    // Open: the configuration file does not exist, or ConfigFile was never given a path.
    ConfigFileMissing = -1,
    // Open: the configuration file exists but is not read: permissions, a folder, no regular
    // file (a FIFO, a device such as /dev/zero, or a link to one; refused without blocking),
    // larger than 1 MiB.
    ConfigFileUnreadable = -2,
    // Open: the file is not a well-formed INI file, or a line holds a control character other
    // than tab (NUL included); the reason names the line.
    ConfigSyntax = -3,
    // Open: a setting of [Video] is missing, unknown or out of range, or a section is unknown
    // (the reason names the line).
    ConfigSetting = -4,
    // Open: no GStreamer element of the name given by Source= is installed.
    UnknownSource = -5,
    // Open: the element is installed but is none of the camera sources v4l2src, aravissrc,
    // videotestsrc and libcamerasrc (for example filesrc, fakesrc, imagesequencesrc, ximagesrc,
    // videoconvert); the reason lists the allowed sources.
    NotVideoSource = -6,
    // Open: a key of [Source] is no property of the source element.
    UnknownProperty = -7,
    // Open: the property exists but cannot be set on a created element (read-only or
    // construct-only).
    PropertyNotWritable = -8,
    // Open: the value does not parse as the property's type or lies outside its range.
    BadPropertyValue = -9,
    // Open: GStreamer cannot be initialised, or one of the elements the pipeline needs besides
    // the source (videoconvert, videoscale, capsfilter, appsink) is missing or cannot be linked.
    PipelineUnavailable = -10,
    // Open: the pipeline did not start playing within Timeout, and at least 5 s (a missing or
    // busy device, a format the source cannot give). Grab: the pipeline reported an error while
    // running (a camera unplugged). Close, and Open after a failed start: the pipeline did not
    // stop within 5 s and was left to stop in the background. The reason holds GStreamer's
    // message.
    DeviceFailure = -11,
    // Grab: no new frame arrived within Timeout.
    FrameTimeout = -12,
    // Grab: the source has ended its stream (a finite source such as num-buffers=N).
    EndOfStream = -13,
    // PrepareImage, Grab: the camera is not open (Open was not called or failed, or Close
    // came before).
    NotOpen = -14,
    // Open, replay: the folder does not exist or holds no file that matches Pattern.
    ReplayNoFiles = -15,
    // Grab, replay: the bitmap reader failed on the next file (the reason gives its code).
    ReplayBitmapUnreadable = -16,
    // Grab, replay: the next file is a bitmap but not an 8-bit grey one.
    ReplayNotGrey8 = -17,
    // Open, PrepareImage, Grab: memory ran out (for the frames of the set size, which Open
    // tries before the camera starts, for the image of the frame's size, or while setting up
    // the camera).
    ImageFailure = -18,
};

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
    const std::string& lastReason() const override { return m_lastReason; }

private:
    void fail(VideoError code, const std::string& reason);
    void stopAndReport(VideoFrameSource& source);

    std::string m_configPath;
    std::unique_ptr<VideoFrameSource> m_source;
    ImageData m_frame; // the next frame, swapped into the image when it has arrived
    std::int32_t m_frameWidth = 512;
    std::int32_t m_frameHeight = 480;
    VideoError m_lastError = VideoError::None;
    std::string m_lastReason;
};

} // namespace qel
