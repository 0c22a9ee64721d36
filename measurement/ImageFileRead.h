#pragma once

#include "imaging/core/image/ImageData.h"
#include "measurement/ImageMeasurement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

// An image file read for a measurement: a bitmap as the project's strict reader gives it, or
// a grey PNG or TIFF decoded into rows of 8- or 16-bit levels (native byte order).
struct ImageFileReading {
    std::optional<ImageData> bitmap;
    std::vector<std::uint8_t> levels; // PNG, TIFF: height rows of width * bitsPerPixel / 8 bytes
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 8; // of `levels`: 8 or 16
    // Why nothing was read: the bitmap reader's message (see BitmapFileRead.h), "Reading went
    // wrong: " and the decoder's reason, or the workstation's image message for an image that
    // is not grey. Empty on success.
    std::string failure;

    bool ok() const { return failure.empty(); }
};

// Reads an image file, chosen by its first bytes: PNG (signature \x89PNG) through libpng, TIFF
// (II*\0 or MM\0*) through libtiff, anything else through the bitmap reader, whose message a
// file that is none of them then gets. PNG and TIFF must be one grey channel of 8 or 16 bits
// (grey PNG of 1, 2 or 4 bits is widened to 8; a min-is-white TIFF is turned into min-is-black;
// only the first page of a TIFF is read, in strips). `byteLimit` (0: no limit of our own) is the
// most the decoded levels may take: a larger image is refused before its pixels are allocated.
ImageFileReading readImageFile(const std::string& path, std::uint64_t byteLimit);

// Whether the file is a PNG or a TIFF by its first bytes (a file that is not regular is neither).
bool isPngOrTiffFile(const std::string& path);

// Measures what readImageFile read (which must be ok()).
ImageMeasurementResult measureImageFile(ImageMeasurer& measurer, const ImageFileReading& image);

} // namespace qel
