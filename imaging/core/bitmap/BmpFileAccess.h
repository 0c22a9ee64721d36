#pragma once

#include "imaging/core/QelFileAccess.h"
#include "imaging/core/bitmap/BmpError.h"
#include "imaging/core/image/ImageData.h"
#include "support/Failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

// The bitmap file reader and writer (QelFileAccess1).
//
// LoadImage accepts files that begin with "BM", with an info header of 12, 16, 40, 52, 56,
// 64, 108 or 124 bytes, BI_RGB (uncompressed) rows, bottom-up or top-down:
//  - 8 bits per pixel, 1 to 256 palette entries all grey (red = green = blue), in any order:
//    an 8-bit grey image (BitsPerPixel 8, ColorType 0) whose levels are the palette values;
//  - 8 bits with any other palette, and 2 or 4 bits with any palette: BitsPerPixel 8,
//    ColorType 2, the file's indices and palette (so a 4-bit grey file is not 8-bit grey);
//  - 1 bit per pixel: a two-level image (BitsPerPixel 1) whose white pixels are those of the
//    palette entry with the higher luma (0.299 R + 0.587 G + 0.114 B). When both entries have
//    the same luma, or the palette has one entry, an entry is white when its luma is at
//    least 128, so a uniform picture keeps its tone;
//  - 24 bits: BitsPerPixel 24, 32 bits: BitsPerPixel 32 (ColorType 1 both).
// Everything else is refused with a code above. Every pixel index is checked against the
// palette; only the headers and the declared pixel rows are read, and the file must hold all
// of them. The image is replaced only after the whole file has been decoded: after a failure
// it holds exactly what it held before.
//
// SaveImage writes an 8-bit grey image (BitsPerPixel 8, ColorType 0 or 1) as 8 bits per
// pixel with a full 256-entry grey ramp, a two-level image as 1 bit per pixel (black, white),
// and every colour image (24 or 32 bits, or 8 bits with a palette) as 24 bits; BI_RGB,
// 40-byte header, bottom-up rows padded to 4 bytes, exact size fields, 72 dpi. The file is
// encoded in memory, written to an unnamed temporary file beside the target, synced, linked
// and renamed over the target and the folder synced (see SafeFileWrite.h): after a failure
// the existing file is untouched and no temporary file remains. An existing file that the
// process may not write is refused (PermissionDenied) even where the folder is writable; a
// replaced file keeps its permissions. A symbolic link as target is followed.
//
// Memory: the component keeps the buffer of the image its last load replaced and the last
// file it encoded, so that repeated loads and saves of one size allocate nothing (at most one
// image's and one file's worth of memory).
class BmpFileAccess final : public QelFileAccess {
public:
    void FilePath(const std::string& path) override { m_path = path; }
    void SaveImage(const QelImage& image) override;
    void LoadImage(QelImage& image) override;
    // Not part of QelFileAccess: LoadImage, except that an 8-bit grey file is binarized at
    // `threshold` as it is read (see decodeBmpBinarizingGrey), for a caller that needs only
    // the two-level image: the grey image is never held whole.
    void LoadImageBinarizingGrey(QelImage& image, std::uint8_t threshold);
    // 0 before any load or save and after a successful one, else a BmpError value.
    void GetLastError(std::int32_t& code) override { code = std::int32_t(m_lastError); }

    // What failed, for a log or a detailed message: the step and the system's own text where
    // it gave one (for example "write: File too large"), else bmpErrorText of the code.
    // Empty after a success.
    const std::string& lastErrorDetail() const { return m_detail; }

private:
    // Keeps the outcome for GetLastError; a failure without a reason gets its code's text.
    void finish(std::optional<Failure<BmpError>> failure);

    std::string m_path;
    // The buffer of the image the last load replaced. Loading a file of the same size again
    // (the usual case at a workstation) decodes into it instead of allocating and zeroing a
    // new one, which costs more than reading the file. Holds at most one image's memory.
    ImageData m_spare;
    // The last file encoded by SaveImage, kept for its capacity for the same reason: the
    // next save of an image of that size encodes into memory that is already mapped.
    std::vector<std::uint8_t> m_encoded;
    BmpError m_lastError = BmpError::Success;
    std::string m_detail;
};

} // namespace qel
