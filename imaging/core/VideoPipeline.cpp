/*
 * Runs a camera as a GStreamer pipeline and copies its newest frame into an 8-bit grey image on
 * request. start checks the source, sets its properties, builds the chain and waits for it to
 * play, handing back the first failure; an empty VideoStatus means success throughout. grab needs
 * a start that succeeded, because it pulls from the sink that assemble made. Errors raised while
 * streaming arrive on the bus, which busError empties, so grab stores a failure that ends the
 * stream in m_kept and repeats it on later calls.
 */
#include "imaging/core/VideoPipeline.h"

#include "support/AsciiCase.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qel {

namespace {

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The result needs 64 bits: 5000 ms is 5,000,000,000 ns. The count must not be negative, since the
// unsigned type would turn -1 into an enormous wait.
GstClockTime nanoseconds(std::int32_t milliseconds)
{
    return GstClockTime(milliseconds) * GST_MSECOND;
}

// Unmaps a mapped video frame when it goes out of scope.
class MappedFrame {
public:
    // Call once per object. The result is remembered so that the destructor does not unmap a frame
    // whose mapping failed.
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
    // Bytes from one row to the next, not the width: 510 pixels padded to 4 bytes give a stride of
    // 512, so row 2 starts at byte 1024 instead of 1020.
    std::size_t stride() const { return std::size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&m_frame, 0)); }

private:
    GstVideoFrame m_frame {};
    bool m_mapped = false;
};

} // namespace

VideoPipeline::VideoPipeline(const VideoSettings& settings)
    : m_settings(settings)
{
}

VideoPipeline::~VideoPipeline()
{
    // No pipeline exists when start was never called or failed before assemble created it.
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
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
    if (auto failure = assemble())
        return failure;
    return play();
}

VideoStatus VideoPipeline::createSource()
{
    const auto& name = m_settings.source;
    const GstElementFactoryRef factory(gst_element_factory_find(name.c_str()));
    const bool allowed = m_settings.isCameraElement();
    // A missing element is reported before a disallowed one: a misspelt camera name gives
    // UnknownSource together with the list of valid names, while an installed element off the list
    // gives NotVideoSource.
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
    // Entries are applied in file order, so a failure leaves the earlier ones set, and a key given
    // twice ends with its later value.
    for (const auto& entry : m_settings.sourceProperties) {
        const auto where = " (line " + std::to_string(entry.line) + ")";
        const auto name = lowerAscii(entry.key);
        GParamSpec* property = g_object_class_find_property(objectClass, name.c_str());
        if (!property)
            return videoFailure(VideoError::UnknownProperty,
                quoted(m_settings.source) + " has no property " + quoted(entry.key) + where);
        // A construct-only property can be given only while the object is being created, which
        // createSource has already done.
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
        // Reached only with an unclamped value: 150 for a range of 0 to 100 would have become 100
        // and been refused above.
        g_object_set_property(G_OBJECT(m_source.get()), property->name, value.get());
    }
    return std::nullopt;
}

VideoStatus VideoPipeline::assemble()
{
    auto make = [](const char* factory) {
        return adoptElement(gst_element_factory_make(factory, nullptr));
    };
    // videoconvert changes the pixel format, videoscale the size, and the capsfilter fixes what
    // both must deliver: with the default settings a 1280 x 720 YUY2 camera frame reaches the sink
    // as 512 x 480 GRAY8.
    auto convert = make("videoconvert");
    auto scale = make("videoscale");
    auto filter = make("capsfilter");
    m_sink = make("appsink");
    for (const auto& [element, factory] :
        {std::pair {convert.get(), "videoconvert"}, std::pair {scale.get(), "videoscale"},
            std::pair {filter.get(), "capsfilter"}, std::pair {m_sink.get(), "appsink"}}) {
        if (!element)
            return videoFailure(VideoError::PipelineUnavailable,
                std::string("GStreamer element ") + factory
                    + " is missing (packages gstreamer1.0-plugins-base)");
    }

    // No pixel aspect ratio in the caps: videoscale then stretches to the set size instead of
    // adding black borders, which the measurement would count as particles.
    const GstCapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "GRAY8",
        "width", G_TYPE_INT, m_settings.width, "height", G_TYPE_INT, m_settings.height, nullptr));
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
    // Only the newest frame is kept and nothing waits on the clock: Grab wants the image the
    // camera took last, not a queue of old ones.
    g_object_set(m_sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals",
        FALSE, "enable-last-sample", FALSE, nullptr);

    m_pipeline = adoptElement(gst_pipeline_new("qel-camera"));
    auto* bin = GST_BIN(m_pipeline.get());
    // The elements must share a bin before they are linked. The bin also keeps convert, scale and
    // filter alive once their local holders are gone.
    for (auto* element : {m_source.get(), convert.get(), scale.get(), filter.get(), m_sink.get()})
        gst_bin_add(bin, element);
    m_bus.reset(gst_element_get_bus(m_pipeline.get()));
    if (!gst_element_link_many(
            m_source.get(), convert.get(), scale.get(), filter.get(), m_sink.get(), nullptr))
        return videoFailure(VideoError::PipelineUnavailable,
            quoted(m_settings.source)
                + " cannot be linked to videoconvert (it gives no raw video)");
    return std::nullopt;
}

VideoStatus VideoPipeline::play()
{
    auto change = gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
    // The default Timeout of 2000 ms waits 5000 here, one of 8000 waits 8000.
    const auto waitMs = std::max(m_settings.timeoutMs, minimumStartWaitMs);
    if (change == GST_STATE_CHANGE_ASYNC)
        change = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, nanoseconds(waitMs));
    // Results other than FAILURE and ASYNC count as started, among them NO_PREROLL, which live
    // sources such as cameras give. ASYNC at this point means that the wait ran out.
    if (change == GST_STATE_CHANGE_FAILURE)
        return deviceFailure("could not start");
    if (change == GST_STATE_CHANGE_ASYNC)
        return deviceFailure("did not start within " + std::to_string(waitMs) + " ms");
    if (auto failure = busError())
        return failure;
    return std::nullopt;
}

VideoStatus VideoPipeline::deviceFailure(const std::string& what)
{
    if (auto failure = busError())
        return failure;
    return videoFailure(VideoError::DeviceFailure, quoted(m_settings.source) + " " + what);
}

VideoStatus VideoPipeline::busError()
{
    // The first error is kept because later ones are often its consequences. Popping removes it
    // for good, so a second call would not find it: the caller has to pass it on or store it.
    VideoStatus first;
    if (!m_bus)
        return first;
    // Popping every message also keeps the bus from growing while nobody watches it.
    while (const GstMessageRef message {gst_bus_pop(m_bus.get())}) {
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
    // Checked before pulling, so a stream that has failed reports its error even if a frame is
    // still waiting in the sink.
    if ((m_kept = busError()))
        return m_kept;

    auto* sink = GST_APP_SINK(m_sink.get());
    const GstSampleRef sample(
        gst_app_sink_try_pull_sample(sink, nanoseconds(m_settings.timeoutMs)));
    // An empty sample has three causes, told apart in this order: an error posted during the wait,
    // the end of the stream, or no frame in time. The first two are stored in m_kept; a timeout is
    // not, so the next grab tries again.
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
    // The size check protects the copy below, which reads width bytes from each of height rows.
    // This failure is not kept, so a later frame may still succeed.
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_GRAY8
        || GST_VIDEO_INFO_WIDTH(&info) != m_settings.width
        || GST_VIDEO_INFO_HEIGHT(&info) != m_settings.height)
        return videoFailure(VideoError::DeviceFailure,
            "a frame from " + quoted(m_settings.source) + " is not GRAY8 of the set size");
    // Declared after the sample, so the frame is unmapped before the sample releases its buffer.
    MappedFrame frame;
    if (!frame.map(&info, buffer))
        return videoFailure(VideoError::DeviceFailure,
            "a frame from " + quoted(m_settings.source) + " cannot be read");

    const auto width = m_settings.width;
    const auto height = m_settings.height;
    // Every failure return lies above this point, so those leave the caller's image as it was. An
    // image that already has the right shape skips the reshape.
    if (!image.isGrey8() || image.width() != width || image.height() != height)
        image.reshape(width, height, 8);
    image.setColorType(0);
    image.palette().clear();
    // Rows of a GStreamer frame are padded to its stride (4 bytes for GRAY8).
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(
            image.row(y), frame.plane() + std::size_t(y) * frame.stride(), std::size_t(width));
    return std::nullopt;
}

} // namespace qel
