#pragma once

#include "imaging/core/camera/VideoFrameSource.h"
#include "imaging/core/camera/VideoGstRef.h"
#include "imaging/core/camera/VideoSettings.h"

#include <memory>

namespace qel {

// A camera on GStreamer: source [! jpegdec] ! videoconvert ! videoscale ! capsfilter(GRAY8,
// size) ! appsink, built from element factories so that every name and property is checked
// before use (a pipeline string would let GStreamer ignore a bad property silently).
//
// A source that offers only JPEG (a USB camera that gives MJPEG alone) gets jpegdec between
// it and videoconvert; a source that also offers raw video is taken raw. Frames come out as
// full-range grey, 0 black to 255 white: luma in the video range 16..235 (YUV without a
// full-range colorimetry) is stretched to it; grey, RGB and full-range sources are left as
// they are.
//
// Nothing here waits on GStreamer without a bound: state changes run on a thread of their own
// (VideoBackgroundCall.h). A pipeline that does not start or stop in time is left to that
// thread, which stops and releases it whenever GStreamer lets it.
class VideoPipeline final : public VideoFrameSource {
public:
    explicit VideoPipeline(const VideoSettings& settings);
    // Stops the pipeline (as stop(), unreported) before its elements are released.
    ~VideoPipeline() override;
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // Builds the pipeline on the source element of the settings and waits until it plays, at
    // most startWaitMs(). Call once. Failures: UnknownSource, NotVideoSource, UnknownProperty,
    // PropertyNotWritable, BadPropertyValue, PipelineUnavailable, DeviceFailure, ImageFailure
    // (the frames of the set size cannot be allocated).
    VideoStatus start();
    // The same on a source element (or bin with a "src" pad) that the caller made: for sources
    // a configuration file cannot name, such as a test's stand-in for a camera. The settings'
    // Source and [Source] are not used.
    VideoStatus startWith(GstElementRef source);
    // Failures: DeviceFailure (kept: every later grab reports it too), FrameTimeout,
    // EndOfStream (kept). On failure the image is unchanged.
    VideoStatus grab(ImageData& image) override;
    // Stops the pipeline, waiting at most stopWaitMs. Failure: DeviceFailure when it did not
    // stop in time (it is then stopped in the background). Later calls do nothing.
    VideoStatus stop() override;

    // The caps in which the source's frames reach videoconvert (the decoder's, after a JPEG
    // camera), as GStreamer writes them; empty before the first frame. For diagnostics.
    std::string sourceFormat() const;

    // The longest start() waits for the pipeline to play: the longer of Timeout and
    // minimumStartWaitMs (cameras take a while to power up).
    std::int32_t startWaitMs() const;

    static constexpr std::int32_t minimumStartWaitMs = 5000;
    // A GenICam source notices a stop only when its wait for the next frame (2 s in aravissrc)
    // ends, and then still talks to the camera.
    static constexpr std::int32_t stopWaitMs = 5000;
    // How many frames of the set size the pipeline and the camera hold at most at once: the one
    // the scaler fills, the sink's newest, the sample being copied, the camera's buffer for the
    // next frame and the image it is swapped into.
    static constexpr std::size_t framesHeldAtOnce = 5;

    // The elements, shared with the thread that starts or stops them.
    struct Elements;

private:
    VideoStatus createSource();
    VideoStatus setSourceProperties();
    VideoStatus checkFrameMemory() const;
    VideoStatus assemble();
    VideoStatus play();
    // Empties the bus, keeping the first error it held, if any.
    VideoStatus busError();
    VideoStatus deviceFailure(
        const std::string& reason, VideoError code = VideoError::DeviceFailure);
    // Whether the frames reach videoconvert with video-range luma (see VideoLumaRange.h).
    bool sourceGivesVideoRange() const;
    GstCapsRef sourceCaps() const;
    static void stretchToFullRange(ImageData& image);

    VideoSettings m_settings;
    std::shared_ptr<Elements> m_elements;
    GstElementRef m_source; // until assemble() hands it to the elements
    VideoStatus m_kept; // a failure that ends the stream for good
    bool m_stopped = false;
};

} // namespace qel
