/*
 * Carries out loads and saves for one stored path and records how the last one ended. Each
 * operation ends in the same finishing step, which sets the error code and the detail text
 * together, so the two describe the same call. Loads decode into a local image that is swapped in
 * on success; saves encode into a buffer kept between calls and then write it out.
 */
#include "imaging/core/bitmap/BmpFileAccess.h"

#include "imaging/core/bitmap/BmpEncoder.h"
#include "imaging/core/bitmap/BmpFileLoad.h"
#include "imaging/core/bitmap/SafeFileWrite.h"

#include <new>
#include <utility>
#include <vector>

namespace qel {

void BmpFileAccess::LoadImage(QelImage& image)
{
    if (m_path.empty())
        return finish(Failure<BmpError> {BmpError::NoFilePath, "no file path"});
    // Decoded into its own buffer and swapped in only when complete: the image never holds a
    // partly read file.
    ImageData loaded;
    auto failure = loadBmpFile(m_path, loaded, &m_spare);
    if (!failure) {
        // The order of the swaps matters: after the first, the local holds the replaced image,
        // which the second puts aside for reuse. The previous spare buffer is then freed with the
        // local.
        image.data().swap(loaded);
        m_spare.swap(loaded); // the replaced image's buffer, for the next file of its size
    }
    finish(std::move(failure));
}

// Passes no spare buffer to the loader and leaves the kept one alone, so the replaced image's
// memory is freed on return.
void BmpFileAccess::LoadImageBinarizingGrey(QelImage& image, std::uint8_t threshold)
{
    if (m_path.empty())
        return finish(Failure<BmpError> {BmpError::NoFilePath, "no file path"});
    ImageData loaded;
    auto failure = loadBmpFileBinarizingGrey(m_path, loaded, threshold);
    if (!failure)
        image.data().swap(loaded);
    finish(std::move(failure));
}

void BmpFileAccess::SaveImage(const QelImage& image)
{
    if (m_path.empty())
        return finish(Failure<BmpError> {BmpError::NoFilePath, "no file path"});
    // Encoding failures return before the target is touched. The empty reason makes the finishing
    // step supply the code's standard text.
    if (const BmpError encoded = encodeBmp(image.data(), m_encoded); encoded != BmpError::Success)
        return finish(Failure<BmpError> {encoded, {}});
    finish(writeFileSafely(m_path, m_encoded));
}

// An empty optional means success and also wipes the code and text of an earlier failure.
void BmpFileAccess::finish(std::optional<Failure<BmpError>> failure)
{
    m_lastError = failure ? failure->code : BmpError::Success;
    if (!failure)
        m_detail.clear();
    else if (failure->reason.empty())
        m_detail = bmpErrorText(failure->code);
    else
        m_detail = std::move(failure->reason);
}

// The switch has no default, so compilers can warn when a new code lacks a text. A value outside
// the enumeration reaches the final return, so the result is never null.
const char* bmpErrorText(BmpError error)
{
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
