/*
 * Runs a camera on one frame source at a time, a replay of bitmaps or a live pipeline, as the
 * settings choose. Open must succeed before a frame can be prepared or grabbed. Frames land in a
 * private buffer that trades places with the caller's image once complete. Failures are collected
 * by fail, which keeps the first until GetLastError fetches it.
 */
#include "imaging/core/camera/GstVideo.h"

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/camera/VideoPipeline.h"
#include "imaging/core/camera/VideoReplay.h"
#include "imaging/core/camera/VideoSettings.h"

#include <iostream>
#include <new>

namespace qel {

GstVideo::GstVideo() = default;

// Defined here because the header only declares VideoFrameSource, and destroying the unique_ptr
// needs the complete type.
GstVideo::~GstVideo() = default;

void GstVideo::ConfigFile(const std::string& path)
{
    m_configPath = path;
}

void GstVideo::Open()
{
    Close();
    try {
        auto loaded = VideoSettings::load(m_configPath);
        if (auto* failure = std::get_if<VideoFailure>(&loaded)) {
            fail(failure->code, failure->reason);
            return;
        }
        const auto& settings = std::get<VideoSettings>(loaded);

        std::unique_ptr<VideoFrameSource> source;
        VideoStatus failure;
        if (settings.isReplay()) {
            auto replay
                = std::make_unique<VideoReplay>(settings, std::make_unique<BmpFileAccess>());
            failure = replay->start();
            source = std::move(replay);
        } else {
            auto pipeline = std::make_unique<VideoPipeline>(settings);
            failure = pipeline->start();
            source = std::move(pipeline);
        }
        if (failure) {
            // Recorded before the stop, so that a stop that fails as well cannot take the place of
            // the start's own failure.
            fail(failure->code, failure->reason);
            stopAndReport(*source);
            return;
        }
        // Set only after a good start: a null m_source is how the other calls tell that the camera
        // is not open.
        m_source = std::move(source);
        m_frameWidth = settings.width;
        m_frameHeight = settings.height;
    } catch (const std::bad_alloc&) {
        fail(VideoError::ImageFailure, "memory ran out while opening the camera");
    } catch (const std::exception& error) {
        fail(VideoError::DeviceFailure, std::string("Open: ") + error.what());
    }
}

void GstVideo::Close()
{
    if (!m_source)
        return;
    stopAndReport(*m_source);
    m_source.reset();
    m_frame = ImageData(); // it may hold the last image the camera replaced
}

void GstVideo::stopAndReport(VideoFrameSource& source)
{
    if (auto failure = source.stop())
        fail(failure->code, failure->reason);
}

void GstVideo::PrepareImage(QelImage& /*image*/)
{
    if (!m_source) {
        fail(VideoError::NotOpen, "PrepareImage: the camera is not open");
        return;
    }
    try {
        // After a Grab this buffer holds the image that was swapped out, perhaps of another size
        // or format; a matching one is reused without reshaping.
        if (!m_frame.isGrey8() || m_frame.width() != m_frameWidth
            || m_frame.height() != m_frameHeight) {
            m_frame.reshape(m_frameWidth, m_frameHeight, 8);
            m_frame.setColorType(0);
            m_frame.palette().clear();
        }
    } catch (const std::exception& error) {
        fail(VideoError::ImageFailure, std::string("PrepareImage: ") + error.what());
    }
}

void GstVideo::Grab(QelImage& image)
{
    if (!m_source) {
        fail(VideoError::NotOpen, "Grab: the camera is not open");
        return;
    }
    try {
        // The frame goes into a buffer of the camera's own and only a whole frame is swapped
        // in, so a failure at any step leaves the image as it was.
        if (auto failure = m_source->grab(m_frame)) {
            fail(failure->code, failure->reason);
            return;
        }
        image.data().swap(m_frame);
        // A replayed frame may differ from the configured size, so the next PrepareImage follows
        // the last frame delivered.
        m_frameWidth = image.data().width();
        m_frameHeight = image.data().height();
    } catch (const std::exception& error) {
        fail(VideoError::ImageFailure, std::string("Grab: ") + error.what());
    }
}

void GstVideo::GetLastError(std::int32_t& code)
{
    code = m_firstFailure ? std::int32_t(m_firstFailure->code) : std::int32_t(VideoError::None);
    // Makes room for the next failure. lastReason must be read before this call, since it is empty
    // afterwards and a reference taken earlier no longer holds.
    m_firstFailure.reset();
}

const std::string& GstVideo::lastReason() const
{
    // Static, so that the returned reference stays valid when there is no failure to refer to.
    static const std::string none;
    return m_firstFailure ? m_firstFailure->reason : none;
}

void GstVideo::fail(VideoError code, const std::string& reason)
{
    std::cerr << "QelVideo: " << reason << " (code " << std::int32_t(code) << ")\n";
    // Later failures are still printed above, but do not replace the stored one.
    if (!m_firstFailure)
        m_firstFailure = Failure<VideoError> {code, reason};
}

} // namespace qel
