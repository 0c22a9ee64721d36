/*
 * Loads and saves bitmap files on behalf of a QelImage and remembers how the latest operation
 * ended, as a code and a text. Both loads decode into a local ImageData and swap it into the image
 * only on success, while saving encodes the complete file in memory before it writes. Each
 * operation ends in finish, early returns included, so a success also wipes the failure before it.
 */
#include "imaging/core/BmpFileAccess.h"

#include "imaging/core/BmpFileRead.h"
#include "imaging/core/BmpWriter.h"
#include "imaging/core/SafeFileWrite.h"

#include <new>
#include <utility>
#include <vector>

namespace qel {

void BmpFileAccess::LoadImage(QelImage& image)
{
    if (m_path.empty())
        return finish(BmpError::NoFilePath, "no file path");
    std::string detail;
    // Decoded into its own buffer and swapped in only when complete: the image never holds a
    // partly read file.
    ImageData loaded;
    const BmpError result = loadBmpFile(m_path, loaded, detail, &m_spare);
    if (result == BmpError::Success) {
        image.data().swap(loaded);
        m_spare.swap(loaded); // the replaced image's buffer, for the next file of its size
    }
    finish(result, std::move(detail));
}

void BmpFileAccess::LoadImageBinarizingGrey(QelImage& image, std::uint8_t threshold)
{
    if (m_path.empty())
        return finish(BmpError::NoFilePath, "no file path");
    std::string detail;
    // Unlike LoadImage, no spare buffer is kept here: after the swap the image's former data is
    // released with this local.
    ImageData loaded;
    const BmpError result = loadBmpFileBinarizingGrey(m_path, loaded, detail, threshold);
    if (result == BmpError::Success)
        image.data().swap(loaded);
    finish(result, std::move(detail));
}

void BmpFileAccess::SaveImage(const QelImage& image)
{
    if (m_path.empty())
        return finish(BmpError::NoFilePath, "no file path");
    // An encoding failure returns before the path is touched, so a file already there keeps its
    // content. The empty detail makes finish fall back to the general text.
    if (const BmpError encoded = encodeBmp(image.data(), m_encoded); encoded != BmpError::Success)
        return finish(encoded, {});
    std::string detail;
    const BmpError written = writeFileSafely(m_path, m_encoded, detail);
    finish(written, std::move(detail));
}

// Keeps code and text in step: m_detail is empty after a success, and a failure without detail
// takes its text from bmpErrorText. For example, EmptyImage with {} stores "the image is empty".
void BmpFileAccess::finish(BmpError error, std::string detail)
{
    m_lastError = error;
    if (error == BmpError::Success)
        m_detail.clear();
    else
        m_detail = detail.empty() ? std::string(bmpErrorText(error)) : std::move(detail);
}

const char* bmpErrorText(BmpError error)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // new BmpError.
    switch (error) {
    case BmpError::Success:
        return "success";
    case BmpError::FileNotFound:
        return "the file does not exist";
    case BmpError::PermissionDenied:
        return "permission denied";
    case BmpError::NotRegularFile:
        return "not a regular file";
    case BmpError::NotBitmap:
        return "not a bitmap file";
    case BmpError::Truncated:
        return "the file ends before its pixel data";
    case BmpError::CorruptHeader:
        return "the bitmap header is corrupt";
    case BmpError::PaletteIndexOutOfRange:
        return "a pixel refers to a colour outside the palette";
    case BmpError::UnsupportedVariant:
        return "a bitmap variant that is not supported";
    case BmpError::TooLarge:
        return "the image is too large";
    case BmpError::OutOfMemory:
        return "out of memory";
    case BmpError::ReadFailed:
        return "reading failed";
    case BmpError::NoFilePath:
        return "no file path";
    case BmpError::EmptyImage:
        return "the image is empty";
    case BmpError::FolderNotFound:
        return "the folder does not exist";
    case BmpError::TargetIsFolder:
        return "the path names a folder";
    case BmpError::DiskFull:
        return "no space left or file too large";
    case BmpError::WriteFailed:
        return "writing failed";
    }
    return "unknown error";
}

} // namespace qel
