/*
 * Turns a file into an image ready to measure, returning nothing on success and a message on
 * failure. A bitmap is moved over as it is; otherwise the levels are converted row by row, 8-bit
 * ones copied and 16-bit ones packed to one bit per pixel. The target image is assigned only after
 * the last row, so running out of memory during the conversion leaves it unchanged.
 */
#include "cli/ImageFileInput.h"

#include "measurement/ImageFileRead.h"
#include "measurement/ImageMeasurement.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qel::cli {

std::optional<std::string> loadImageFile(
    const MeasureOptions& options, MemoryImage& image, std::optional<std::string>& note)
{
    ImageFileReading reading = readImageFile(options.imagePath, options.memoryLimit);
    if (!reading.ok())
        return reading.failure;
    if (reading.bitmap) {
        image.data() = std::move(*reading.bitmap);
        return std::nullopt;
    }
    const bool deep = reading.bitsPerPixel == 16;
    try {
        ImageData levels(reading.width, reading.height, deep ? 1 : 8, 0);
        const std::size_t rowBytes = std::size_t(reading.width) * (deep ? 2u : 1u);
        // Clamping comes before the narrowing to 16 bits, which would otherwise wrap: 65536 would
        // become 0 instead of 65535.
        const auto threshold = std::uint16_t(std::clamp(options.threshold, 0, 65535));
        for (std::int32_t y = 0; y < reading.height; ++y) {
            // Source rows lie back to back: at 100 pixels of 16 bits, row 2 starts at byte 400.
            const std::uint8_t* row = reading.levels.data() + rowBytes * std::size_t(y);
            if (deep) {
                std::uint8_t* packed = levels.row(y);
                std::fill(packed, packed + (reading.width + 7) / 8, std::uint8_t(0));
                // Rows of 2-byte levels from the start of an allocation stay 2-byte aligned.
                binarizeRow16(
                    reinterpret_cast<const std::uint16_t*>(row), packed, reading.width, threshold);
            } else {
                std::memcpy(levels.row(y), row, rowBytes);
            }
        }
        image.data() = std::move(levels);
        if (deep)
            note = "16-bit image: thresholded at " + std::to_string(threshold)
                + " on its own scale 0..65535";
    } catch (const std::bad_alloc&) {
        return "out of memory: the image could not be held";
    } catch (const std::invalid_argument& refused) {
        return std::string("Reading went wrong: ") + refused.what();
    }
    return std::nullopt;
}

} // namespace qel::cli
