#pragma once

#include "measurement/ImageFileRead.h"
#include "measurement/ImageMeasurement.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Everything a batch takes from one image, whichever runner measures it (qelmeasure's thread
// pool, a Dask worker through the Python module): the bytes of its summary row, particle rows
// and JSON line, and what pooling needs.
struct BatchImageItem {
    bool failed = false;
    std::string message; // why it failed: the message qelmeasure gives for that file alone
    std::string summaryRow; // batchSummaryRow / batchSummaryErrorRow
    std::string particleRows; // batchParticleRows (none for a failed image)
    std::string jsonLine; // the image's JSON document, or measurementErrorJson, with its "\n"
    std::int32_t sourceBitsPerPixel = 8; // 16: thresholded on its own scale
    std::vector<std::int32_t> classes;
    ParticleDistributionSample sample;
};

// Reads the image file at `path` (readImageFile, its levels within `readLimit` bytes; 0: what
// the machine has available) and measures it with `measurer`. `file` is the name the outputs
// give it. Never throws for the image's own faults.
BatchImageItem measureBatchImage(const std::string& path, std::string_view file,
    ImageMeasurer& measurer, std::uint64_t readLimit, std::string_view version);

// The item of an image that was measured already (the camera's frames).
BatchImageItem batchImageItem(std::string_view file, const ImageMeasurementResult& result,
    const ImageMeasurementOptions& options, std::string_view version);

} // namespace qel
