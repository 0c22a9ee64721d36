#include "imaging/core/camera/VideoPipeline.h"

#include "imaging/core/camera/VideoBackgroundCall.h"
#include "imaging/core/camera/VideoLumaRange.h"
#include "support/AsciiCase.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace qel {

namespace {

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

GstClockTime nanoseconds(std::int32_t milliseconds)
{
    return GstClockTime(milliseconds) * GST_MSECOND;
}

// Unmaps a mapped video frame when it goes out of scope.
class MappedFrame {
public:
    bool map(GstVideoInfo* info, GstBuffer* buffer)
    {
        m_mapped = gst_video_frame_map(&m_frame, info, buffer, GST_MAP_READ);
        return m_mapped;
    }
    ~MappedFrame()
    {
        if (m_mapped)
            gst_video_frame_unmap(&m_frame);
    }
    const std::uint8_t* plane() const
    {
        return static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&m_frame, 0));
    }
    std::size_t stride() const { return std::size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&m_frame, 0)); }

private:
    GstVideoFrame m_frame {};
    bool m_mapped = false;
};

GstElementRef makeElement(const char* factory)
{
    return adoptElement(gst_element_factory_make(factory, nullptr));
}

// Whether a pad can give caps of a media type, as it says in its present state.
bool offers(GstPad* pad, const char* mediaType)
{
    const GstCapsRef offered(gst_pad_query_caps(pad, nullptr));
    const GstCapsRef wanted(gst_caps_new_empty_simple(mediaType));
    return offered && gst_caps_can_intersect(offered.get(), wanted.get());
}

} // namespace

struct VideoPipeline::Elements {
    GstElementRef pipeline;
    GstElementRef source;
    GstElementRef convert;
    GstElementRef scale;
    GstElementRef filter;
    GstElementRef sink;
    GstBusRef bus;
};

namespace {

// What the starting thread found; read by the caller only once that thread has finished.
struct StartOutcome {
    VideoStatus failure;
    GstStateChangeReturn change = GST_STATE_CHANGE_FAILURE;
};

// The source's own caps are known only once it is open (READY): a USB camera then says
// whether it gives raw video or JPEG alone, and only the latter gets a decoder.
VideoStatus linkSource(VideoPipeline::Elements& elements, const std::string& sourceName)
{
    auto* source = elements.source.get();
    if (gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        return videoFailure(VideoError::DeviceFailure, quoted(sourceName) + " could not start");
    GstElement* upstream = source;
    const std::unique_ptr<GstPad, GstObjectUnref> pad(gst_element_get_static_pad(source, "src"));
    if (pad && !offers(pad.get(), "video/x-raw") && offers(pad.get(), "image/jpeg")) {
        auto decoder = makeElement("jpegdec");
        if (!decoder)
            return videoFailure(VideoError::PipelineUnavailable,
                quoted(sourceName)
                    + " gives JPEG alone and GStreamer element jpegdec is missing (package "
                      "gstreamer1.0-plugins-good)");
        gst_bin_add(GST_BIN(elements.pipeline.get()), decoder.get());
        gst_element_sync_state_with_parent(decoder.get());
        if (!gst_element_link(source, decoder.get()))
            return videoFailure(VideoError::PipelineUnavailable,
                quoted(sourceName) + " cannot be linked to jpegdec");
        upstream = decoder.get();
    }
    if (!gst_element_link(upstream, elements.convert.get()))
        return videoFailure(VideoError::PipelineUnavailable,
            quoted(sourceName) + " cannot be linked to videoconvert (it gives no raw video)");
    return std::nullopt;
}

void startPlaying(VideoPipeline::Elements& elements, const std::string& sourceName,
    std::chrono::steady_clock::time_point deadline, StartOutcome& outcome)
{
    if ((outcome.failure = linkSource(elements, sourceName)))
        return;
    auto* pipeline = elements.pipeline.get();
    outcome.change = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (outcome.change != GST_STATE_CHANGE_ASYNC)
        return;
    const auto left = std::max(
        deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    outcome.change = gst_element_get_state(pipeline, nullptr, nullptr,
        GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()));
}

// Stops a pipeline on a thread of its own. False when it has not stopped within the bound; the
// thread then goes on trying and releases the pipeline when it has stopped.
bool stopWithin(
    std::chrono::milliseconds bound, const std::shared_ptr<VideoPipeline::Elements>& elements)
{
    return runWithin(
        bound, [elements] { gst_element_set_state(elements->pipeline.get(), GST_STATE_NULL); },
        [] {});
}

} // namespace

VideoPipeline::VideoPipeline(const VideoSettings& settings)
    : m_settings(settings)
    , m_elements(std::make_shared<Elements>())
{
}

VideoPipeline::~VideoPipeline()
{
    stop();
}

std::int32_t VideoPipeline::startWaitMs() const
{
    return std::max(m_settings.timeoutMs, minimumStartWaitMs);
}

VideoStatus VideoPipeline::start()
{
    GError* rawError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &rawError)) {
        const GErrorRef error(rawError);
        return videoFailure(VideoError::PipelineUnavailable,
            std::string("GStreamer cannot be initialised: ")
                + (error ? error->message : "no reason given"));
    }
    if (auto failure = createSource())
        return failure;
    if (auto failure = setSourceProperties())
        return failure;
    return startWith(std::move(m_source));
}

VideoStatus VideoPipeline::startWith(GstElementRef source)
{
    m_elements->source = std::move(source);
    if (auto failure = checkFrameMemory())
        return failure;
    if (auto failure = assemble())
        return failure;
    return play();
}

VideoStatus VideoPipeline::createSource()
{
    const auto& name = m_settings.source;
    const GstElementFactoryRef factory(gst_element_factory_find(name.c_str()));
    const bool allowed = m_settings.isCameraElement();
    if (!factory)
        return videoFailure(VideoError::UnknownSource,
            "no GStreamer element " + quoted(name) + " is installed"
                + (allowed ? std::string()
                           : " (a camera is " + VideoSettings::allowedSources() + ")"));
    // An allow-list, not the element's class: "Source/Video" also names screen capture and
    // sources that read files or take printf formats from their properties.
    if (!allowed)
        return videoFailure(VideoError::NotVideoSource,
            "GStreamer element " + quoted(name) + " is no camera source (a camera is "
                + VideoSettings::allowedSources() + ")");
    m_source = adoptElement(gst_element_factory_create(factory.get(), "source"));
    if (!m_source)
        return videoFailure(VideoError::PipelineUnavailable,
            "GStreamer element " + quoted(name) + " could not be created");
    return std::nullopt;
}

VideoStatus VideoPipeline::setSourceProperties()
{
    auto* objectClass = G_OBJECT_GET_CLASS(m_source.get());
    for (const auto& entry : m_settings.sourceProperties) {
        const auto where = " (line " + std::to_string(entry.line) + ")";
        const auto name = lowerAscii(entry.key);
        GParamSpec* property = g_object_class_find_property(objectClass, name.c_str());
        if (!property)
            return videoFailure(VideoError::UnknownProperty,
                quoted(m_settings.source) + " has no property " + quoted(entry.key) + where);
        if (!(property->flags & G_PARAM_WRITABLE) || (property->flags & G_PARAM_CONSTRUCT_ONLY))
            return videoFailure(VideoError::PropertyNotWritable,
                "property " + quoted(entry.key) + " of " + quoted(m_settings.source)
                    + " cannot be set" + where);

        GValueHolder value(property->value_type);
        const auto typeName = std::string(g_type_name(property->value_type));
        if (!gst_value_deserialize(value.get(), entry.value.c_str()))
            return videoFailure(VideoError::BadPropertyValue,
                quoted(entry.value) + " is no value of type " + typeName + " for property "
                    + quoted(entry.key) + where);
        // Validation clamps a value outside the property's range and says so.
        if (g_param_value_validate(property, value.get()))
            return videoFailure(VideoError::BadPropertyValue,
                quoted(entry.value) + " lies outside the range of property " + quoted(entry.key)
                    + where);
        g_object_set_property(G_OBJECT(m_source.get()), property->name, value.get());
    }
    return std::nullopt;
}

VideoStatus VideoPipeline::checkFrameMemory() const
{
    // GLib ends the process when GStreamer cannot allocate a frame, so the room for the frames
    // the pipeline holds at once is tried here, where running out is an error like any other.
    // The trial touches no page and is given back at once.
    const auto frameBytes = std::size_t(m_settings.width) * std::size_t(m_settings.height);
    const std::unique_ptr<std::uint8_t[]> trial(
        new (std::nothrow) std::uint8_t[frameBytes * framesHeldAtOnce]);
    if (!trial)
        return videoFailure(VideoError::ImageFailure,
            "memory ran out for the frames of " + std::to_string(m_settings.width) + " x "
                + std::to_string(m_settings.height) + " pixels");
    return std::nullopt;
}

VideoStatus VideoPipeline::assemble()
{
    auto& elements = *m_elements;
    elements.convert = makeElement("videoconvert");
    elements.scale = makeElement("videoscale");
    elements.filter = makeElement("capsfilter");
    elements.sink = makeElement("appsink");
    for (const auto& [element, factory] : {std::pair {elements.convert.get(), "videoconvert"},
             std::pair {elements.scale.get(), "videoscale"},
             std::pair {elements.filter.get(), "capsfilter"},
             std::pair {elements.sink.get(), "appsink"}}) {
        if (!element)
            return videoFailure(VideoError::PipelineUnavailable,
                std::string("GStreamer element ") + factory
                    + " is missing (packages gstreamer1.0-plugins-base)");
    }

    // No pixel aspect ratio in the caps: videoscale then stretches to the set size instead of
    // adding black borders, which the measurement would count as particles.
    const GstCapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "GRAY8",
        "width", G_TYPE_INT, m_settings.width, "height", G_TYPE_INT, m_settings.height, nullptr));
    g_object_set(elements.filter.get(), "caps", caps.get(), nullptr);
    // Only the newest frame is kept and nothing waits on the clock: Grab wants the image the
    // camera took last, not a queue of old ones.
    g_object_set(elements.sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE,
        "emit-signals", FALSE, "enable-last-sample", FALSE, nullptr);

    elements.pipeline = adoptElement(gst_pipeline_new("qel-camera"));
    auto* bin = GST_BIN(elements.pipeline.get());
    for (const auto* element :
        {&elements.source, &elements.convert, &elements.scale, &elements.filter, &elements.sink})
        gst_bin_add(bin, element->get());
    elements.bus.reset(gst_element_get_bus(elements.pipeline.get()));
    if (!gst_element_link_many(elements.convert.get(), elements.scale.get(), elements.filter.get(),
            elements.sink.get(), nullptr))
        return videoFailure(VideoError::PipelineUnavailable,
            "videoconvert cannot be linked to videoscale and appsink");
    return std::nullopt;
}

VideoStatus VideoPipeline::play()
{
    const auto waitMs = startWaitMs();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto outcome = std::make_shared<StartOutcome>();
    // The starting thread waits on GStreamer until the deadline; a state change that blocks
    // (a driver that never answers) keeps it longer, so the caller allows it a moment more and
    // then leaves the pipeline to it.
    constexpr std::chrono::milliseconds returnMargin {1000};
    const bool finished = runWithin(
        std::chrono::milliseconds(waitMs) + returnMargin,
        [elements = m_elements, source = m_settings.source, deadline, outcome] {
            startPlaying(*elements, source, deadline, *outcome);
        },
        [elements = m_elements] {
            gst_element_set_state(elements->pipeline.get(), GST_STATE_NULL);
        });
    if (!finished) {
        m_stopped = true; // the starting thread stops it when it can
        return deviceFailure(quoted(m_settings.source) + " did not start within "
            + std::to_string(waitMs) + " ms and is left to stop in the background");
    }
    if (outcome->failure)
        return deviceFailure(outcome->failure->reason, outcome->failure->code);
    if (outcome->change == GST_STATE_CHANGE_FAILURE)
        return deviceFailure(quoted(m_settings.source) + " could not start");
    if (outcome->change == GST_STATE_CHANGE_ASYNC)
        return deviceFailure(
            quoted(m_settings.source) + " did not start within " + std::to_string(waitMs) + " ms");
    if (auto failure = busError())
        return failure;
    return std::nullopt;
}

VideoStatus VideoPipeline::stop()
{
    // Before assemble() nothing has left the NULL state.
    if (m_stopped || !m_elements->pipeline)
        return std::nullopt;
    m_stopped = true;
    if (stopWithin(std::chrono::milliseconds(stopWaitMs), m_elements))
        return std::nullopt;
    return videoFailure(VideoError::DeviceFailure,
        quoted(m_settings.source) + " did not stop within " + std::to_string(stopWaitMs)
            + " ms; it is left to stop in the background");
}

// A failure the bus explains better (a missing device, a refused format) is reported by the
// bus's message.
VideoStatus VideoPipeline::deviceFailure(const std::string& reason, VideoError code)
{
    if (auto failure = busError())
        return failure;
    return videoFailure(code, reason);
}

VideoStatus VideoPipeline::busError()
{
    VideoStatus first;
    if (!m_elements->bus)
        return first;
    // Popping every message also keeps the bus from growing while nobody watches it.
    while (const GstMessageRef message {gst_bus_pop(m_elements->bus.get())}) {
        if (GST_MESSAGE_TYPE(message.get()) != GST_MESSAGE_ERROR || first)
            continue;
        GError* rawError = nullptr;
        gchar* rawDebug = nullptr;
        gst_message_parse_error(message.get(), &rawError, &rawDebug);
        const GErrorRef error(rawError);
        const GCharRef debug(rawDebug);
        auto reason = quoted(m_settings.source)
            + " reported: " + (error ? error->message : "an error without a message");
        if (debug)
            reason += std::string(" (") + debug.get() + ")";
        first = videoFailure(VideoError::DeviceFailure, std::move(reason));
    }
    return first;
}

VideoStatus VideoPipeline::grab(ImageData& image)
{
    if (m_kept)
        return m_kept;
    if ((m_kept = busError()))
        return m_kept;

    auto* sink = GST_APP_SINK(m_elements->sink.get());
    const GstSampleRef sample(
        gst_app_sink_try_pull_sample(sink, nanoseconds(m_settings.timeoutMs)));
    if (!sample) {
        if ((m_kept = busError()))
            return m_kept;
        if (gst_app_sink_is_eos(sink))
            return m_kept = videoFailure(
                       VideoError::EndOfStream, quoted(m_settings.source) + " ended its stream");
        return videoFailure(VideoError::FrameTimeout,
            "no frame from " + quoted(m_settings.source) + " within "
                + std::to_string(m_settings.timeoutMs) + " ms");
    }

    GstVideoInfo info;
    auto* buffer = gst_sample_get_buffer(sample.get());
    auto* caps = gst_sample_get_caps(sample.get());
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_GRAY8
        || GST_VIDEO_INFO_WIDTH(&info) != m_settings.width
        || GST_VIDEO_INFO_HEIGHT(&info) != m_settings.height)
        return videoFailure(VideoError::DeviceFailure,
            "a frame from " + quoted(m_settings.source) + " is not GRAY8 of the set size");
    MappedFrame frame;
    if (!frame.map(&info, buffer))
        return videoFailure(VideoError::DeviceFailure,
            "a frame from " + quoted(m_settings.source) + " cannot be read");

    const auto width = m_settings.width;
    const auto height = m_settings.height;
    if (!image.isGrey8() || image.width() != width || image.height() != height)
        image.reshape(width, height, 8);
    image.setColorType(0);
    image.palette().clear();
    // Rows of a GStreamer frame are padded to its stride (4 bytes for GRAY8).
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(
            image.row(y), frame.plane() + std::size_t(y) * frame.stride(), std::size_t(width));
    if (sourceGivesVideoRange())
        stretchToFullRange(image);
    return std::nullopt;
}

GstCapsRef VideoPipeline::sourceCaps() const
{
    // The format videoconvert receives is the source's own (or the decoder's).
    if (!m_elements->convert)
        return nullptr;
    const std::unique_ptr<GstPad, GstObjectUnref> pad(
        gst_element_get_static_pad(m_elements->convert.get(), "sink"));
    return GstCapsRef(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
}

std::string VideoPipeline::sourceFormat() const
{
    const auto caps = sourceCaps();
    const GCharRef text(caps ? gst_caps_to_string(caps.get()) : nullptr);
    return text ? std::string(text.get()) : std::string();
}

bool VideoPipeline::sourceGivesVideoRange() const
{
    const auto caps = sourceCaps();
    GstVideoInfo info;
    return caps && gst_video_info_from_caps(&info, caps.get())
        && carriesVideoRangeLuma(info, paintsGreyInVideoRange(m_settings.source));
}

void VideoPipeline::stretchToFullRange(ImageData& image)
{
    const auto& levels = videoRangeToFullRange();
    for (std::int32_t y = 0; y < image.height(); ++y) {
        auto* row = image.row(y);
        for (std::int32_t x = 0; x < image.width(); ++x)
            row[x] = levels[row[x]];
    }
}

} // namespace qel
