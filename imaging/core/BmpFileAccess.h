#pragma once

#include "imaging/core/QelFileAccess.h"

namespace qel {

// Placeholder until the bitmap codec lands: every load and save reports code -1.
class BmpFileAccess final : public QelFileAccess {
public:
    void FilePath(const std::string&) override {}
    void SaveImage(const QelImage&) override {}
    void LoadImage(QelImage&) override {}
    void GetLastError(std::int32_t& code) override { code = -1; }
};

} // namespace qel
