#pragma once

#include "imaging/core/VideoFrameSource.h"
#include "imaging/core/VideoGstRef.h"
#include "imaging/core/VideoSettings.h"

namespace qel {

// A camera on GStreamer: source ! videoconvert ! videoscale ! capsfilter(GRAY8, size) ! appsink,
// built from element factories so that every name and property is checked before use (a
// pipeline string would let GStreamer ignore a bad property silently).
class VideoPipeline final : public VideoFrameSource {
public:
    explicit VideoPipeline(const VideoSettings& settings);
    // Stops the pipeline (state NULL) before its elements are released.
    ~VideoPipeline() override;
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // Builds the pipeline and waits until it plays, at most the longer of Timeout and
    // minimumStartWait (cameras take a while to power up). Call once. Failures: UnknownSource,
    // NotVideoSource, UnknownProperty, PropertyNotWritable, BadPropertyValue,
    // PipelineUnavailable, DeviceFailure.
    VideoStatus start();
    // Failures: DeviceFailure (kept: every later grab reports it too), FrameTimeout,
    // EndOfStream (kept).
    VideoStatus grab(ImageData& image) override;

    static constexpr std::int32_t minimumStartWaitMs = 5000;

private:
    VideoStatus createSource();
    VideoStatus setSourceProperties();
    VideoStatus assemble();
    VideoStatus play();
    // Empties the bus, keeping the first error it held, if any.
    VideoStatus busError();
    VideoStatus deviceFailure(const std::string& what);

    VideoSettings m_settings;
    GstElementRef m_pipeline;
    GstElementRef m_source;
    GstElementRef m_sink;
    GstBusRef m_bus;
    VideoStatus m_kept; // a failure that ends the stream for good
};

} // namespace qel
