/*
 * Loads one bitmap file through BmpFileAccess and turns both ways it can fail, an exception or a
 * nonzero code, into a message, so a reading holds either an image or a failure text.
 */
#include "measurement/BitmapFileRead.h"

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/MemoryImage.h"

#include <exception>
#include <utility>

namespace qel {

BitmapFileReading readBitmapFile(const std::string& path)
{
    BitmapFileReading reading;
    MemoryImage image;
    BmpFileAccess fileAccess;
    std::int32_t code = 0;
    try {
        fileAccess.FilePath(path);
        fileAccess.LoadImage(image);
        fileAccess.GetLastError(code);
    } catch (const std::exception& failure) {
        reading.failure = std::string("Reading went wrong: ") + failure.what();
        return reading;
    }
    // Tested before the image is taken, so a failed reading keeps `image` empty.
    if (code != 0) {
        reading.failure = "Reading went wrong.(ErrCode=" + std::to_string(code) + ")";
        return reading;
    }
    reading.image = std::move(image.data());
    return reading;
}

} // namespace qel
