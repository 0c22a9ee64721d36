/*
 * Gathers the outputs of one image into an item, whether or not it could be measured.
 * measureBatchImage handles a failed read itself and passes a measured result on to
 * batchImageItem, which handles a failed measurement. Both failures still give a summary row and a
 * JSON line, so the image keeps its place in those outputs.
 */
#include "measurement/BatchImage.h"

#include "imaging/core/detection/MemoryBudget.h"
#include "measurement/BatchParticleTable.h"
#include "measurement/BatchSummary.h"
#include "measurement/ImageMeasurementDocument.h"
#include "measurement/MeasurementJson.h"

#include <algorithm>

namespace qel {

BatchImageItem batchImageItem(std::string_view file, const ImageMeasurementResult& result,
    const ImageMeasurementOptions& options, std::string_view version)
{
    BatchImageItem item;
    item.sourceBitsPerPixel = result.sourceBitsPerPixel;
    item.summaryRow = batchSummaryRow(file, result, options);
    // The summary row is already set, since batchSummaryRow writes error rows too. Returning here
    // leaves the classes and the sample empty, so pooling this item adds nothing.
    if (result.failure) {
        item.failed = true;
        item.message = *result.failure;
        item.jsonLine = measurementErrorJson(file, *result.failure);
        return item;
    }
    item.particleRows = batchParticleRows(file, result, options);
    item.jsonLine = measurementJson(imageMeasurementDocument(file, result, options, version));
    item.classes = result.classes;
    item.sample = result.sample;
    return item;
}

BatchImageItem measureBatchImage(const std::string& path, std::string_view file,
    ImageMeasurer& measurer, std::uint64_t readLimit, std::string_view version)
{
    const ImageFileReading reading
        = readImageFile(path, readLimit != 0 ? readLimit : availableMemoryBytes());
    if (!reading.ok()) {
        BatchImageItem item;
        item.failed = true;
        item.message = reading.failure;
        // A negative number of divisions becomes 0 before the cast, which would otherwise make it
        // a huge class count.
        item.summaryRow = batchSummaryErrorRow(
            file, reading.failure, std::size_t(std::max(measurer.options().divisions, 0)));
        item.jsonLine = measurementErrorJson(file, reading.failure);
        return item;
    }
    return batchImageItem(file, measureImageFile(measurer, reading), measurer.options(), version);
}

} // namespace qel
