#pragma once

#include "imaging/core/QelBlob.h"

namespace qel {

// Placeholder until the analyser lands: every Execute reports code -1 and finds nothing.
class BlobAnalyser final : public QelBlob {
public:
    void WindowTouch(std::int32_t) override {}
    void ObjectColor(std::int32_t) override {}
    void Arrange(std::int32_t) override {}
    void MinArea(std::int32_t) override {}
    void MaxArea(std::int32_t) override {}
    void SetWindow(const QelRect&) override {}
    void Execute(QelImage&, std::int32_t& count) override { count = 0; }
    void GetLastError(std::int32_t& code) override { code = -1; }
    void GetResults(std::int32_t, QelBlobResults& results) override { results.assign(nullptr); }
};

} // namespace qel
