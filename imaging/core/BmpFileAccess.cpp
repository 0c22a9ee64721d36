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
    const BmpError result = loadBmpFile(m_path, loaded, detail);
    if (result == BmpError::Success)
        image.data().swap(loaded);
    finish(result, std::move(detail));
}

void BmpFileAccess::SaveImage(const QelImage& image)
{
    if (m_path.empty())
        return finish(BmpError::NoFilePath, "no file path");
    std::vector<std::uint8_t> file;
    if (const BmpError encoded = encodeBmp(image.data(), file); encoded != BmpError::Success)
        return finish(encoded, "encode");
    std::string detail;
    const BmpError written = writeFileSafely(m_path, file, detail);
    finish(written, std::move(detail));
}

void BmpFileAccess::finish(BmpError error, std::string detail)
{
    m_lastError = error;
    m_detail = error == BmpError::Success ? std::string() : std::move(detail);
}

} // namespace qel
