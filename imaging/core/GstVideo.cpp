/*
 * Delivers frames from a live pipeline or a replay, both behind one VideoFrameSource that Open
 * creates from the settings file and Close drops. PrepareImage and Grab need that source and
 * record NotOpen without it. Failures go through fail, which logs each one but keeps only the
 * first until GetLastError fetches it, so a caller can make several calls and ask once.
 */
#include "imaging/core/GstVideo.h"

#include "imaging/core/BmpFileAccess.h"
#include "imaging/core/VideoPipeline.h"
#include "imaging/core/VideoReplay.h"
#include "imaging/core/VideoSettings.h"

#include <iostream>
#include <new>

namespace qel {

GstVideo::GstVideo() = default;

GstVideo::~GstVideo() = default;

void GstVideo::ConfigFile(const std::string& path)
{
    // Only stored here; the file is read by the next Open, so a camera already open keeps its
    // settings.
    m_configPath = path;
}

void GstVideo::Open()
{
    // The old source is released before a new one starts, and a failed Open leaves the camera
    // closed.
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
        // The source that failed to start still belongs to the local pointer and is destroyed on
        // return, so a later Grab reports NotOpen.
        if (failure) {
            fail(failure->code, failure->reason);
            return;
        }
        m_source = std::move(source);
        m_frameWidth = settings.width;
        m_frameHeight = settings.height;
    } catch (const std::bad_alloc&) {
        // Must precede the std::exception handler, which would also match std::bad_alloc and
        // report DeviceFailure.
        fail(VideoError::ImageFailure, "memory ran out while opening the camera");
    } catch (const std::exception& error) {
        fail(VideoError::DeviceFailure, std::string("Open: ") + error.what());
    }
}

void GstVideo::Close()
{
    m_source.reset();
}

void GstVideo::PrepareImage(QelImage& image)
{
    if (!m_source) {
        fail(VideoError::NotOpen, "PrepareImage: the camera is not open");
        return;
    }
    try {
        auto& data = image.data();
        // An 8-bit grey image of the right size is left untouched, so repeated calls do not
        // reshape it.
        if (!data.isGrey8() || data.width() != m_frameWidth || data.height() != m_frameHeight) {
            data.reshape(m_frameWidth, m_frameHeight, 8);
            data.setColorType(0);
            data.palette().clear();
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
        if (auto failure = m_source->grab(image.data())) {
            fail(failure->code, failure->reason);
            return;
        }
        // The size actually delivered replaces the configured one for the next PrepareImage.
        m_frameWidth = image.data().width();
        m_frameHeight = image.data().height();
    } catch (const std::exception& error) {
        fail(VideoError::ImageFailure, std::string("Grab: ") + error.what());
    }
}

void GstVideo::GetLastError(std::int32_t& code)
{
    // Reading also clears: a second call gives None, and lastReason must be read before this one.
    code = m_firstFailure ? std::int32_t(m_firstFailure->code) : std::int32_t(VideoError::None);
    m_firstFailure.reset();
}

const std::string& GstVideo::lastReason() const
{
    static const std::string none;
    return m_firstFailure ? m_firstFailure->reason : none;
}

void GstVideo::fail(VideoError code, const std::string& reason)
{
    std::cerr << "QelVideo: " << reason << " (code " << std::int32_t(code) << ")\n";
    // If Open fails and Grab then adds NotOpen, the caller still gets Open's code, the root cause.
    if (!m_firstFailure)
        m_firstFailure = Failure<VideoError> {code, reason};
}

} // namespace qel
