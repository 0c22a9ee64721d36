#pragma once

#include "imaging/core/QelVideo.h"

namespace qel {

// Placeholder until the camera lands: Open and Grab report code -1.
class GstVideo final : public QelVideo {
public:
    void ConfigFile(const std::string&) override {}
    void Open() override {}
    void Close() override {}
    void PrepareImage(QelImage&) override {}
    void Grab(QelImage&) override {}
    void GetLastError(std::int32_t& code) override { code = -1; }
};

} // namespace qel
