#pragma once

#include "imaging/core/QelImage.h"

#include <cstdint>
#include <string>

namespace qel {

// The bitmap file reader and writer component (QelFileAccess1).
class QelFileAccess {
public:
    virtual ~QelFileAccess() = default;

    // Full path (UTF-8) of the file for the next load or save.
    virtual void FilePath(const std::string& path) = 0;
    // Writes the image to the file as a bitmap file.
    virtual void SaveImage(const QelImage& image) = 0;
    // Reads the file into the image, which takes the file's size and pixel format. After a
    // failure the image still holds a valid image.
    virtual void LoadImage(QelImage& image) = 0;
    // 0 when the last load or save succeeded, else the failure's code.
    virtual void GetLastError(std::int32_t& code) = 0;
};

} // namespace qel
