#pragma once

#include <cstdint>

namespace qel {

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

} // namespace qel
