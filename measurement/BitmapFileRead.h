#pragma once

#include "imaging/core/image/ImageData.h"

#include <optional>
#include <string>

namespace qel {

// What reading an image file for a measurement gave: the image, or the message qelmeasure
// gives for that file ("Reading went wrong.(ErrCode=N)" with the bitmap reader's code, or
// "Reading went wrong: " and the reason when the reader itself failed).
struct BitmapFileReading {
    std::optional<ImageData> image;
    std::string failure;
};

// Reads a bitmap file with the project's reader (BmpFileAccess). Any image it decodes is
// returned; whether its depth can be measured is the measurement's question.
BitmapFileReading readBitmapFile(const std::string& path);

} // namespace qel
