#pragma once

#include "imaging/core/QelImage.h"

#include <cstdint>
#include <string>

namespace qel {

// The camera component (QelVideo1).
class QelVideo {
public:
    virtual ~QelVideo() = default;

    // Full path (UTF-8) of the video configuration file, written once before Open.
    virtual void ConfigFile(const std::string& path) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Called before every Grab with the same image.
    virtual void PrepareImage(QelImage& image) = 0;
    // One frame from the camera is in the image when the call returns.
    virtual void Grab(QelImage& image) = 0;
    // 0 when the calls since the previous check succeeded, else the failure's code.
    virtual void GetLastError(std::int32_t& code) = 0;
    // Why the failure that the next GetLastError reports happened, in words an operator can
    // act on (no device, a missing element, the configuration file's line); empty when there
    // is no failure or the camera gives no reasons. GetLastError starts the next period.
    virtual const std::string& lastReason() const
    {
        static const std::string none;
        return none;
    }
};

} // namespace qel
