/*
 * Writes the particle table as text, the header and the rows separately. The two share only their
 * column order, so a column added to one must be added at the same place in the other, and
 * withScale must match whether options.scale is set.
 */
#include "measurement/BatchParticleTable.h"

#include "measurement/BatchSummary.h"
#include "measurement/NumberText.h"
#include "measurement/ParticleCsv.h"

namespace qel {

std::string batchParticleHeader(bool withScale)
{
    return "file,number,area,left,top,right,bottom,centroid_x,centroid_y"
        + particleMeasureHeader(withScale) + "\r\n";
}

std::string batchParticleRows(std::string_view file, const ImageMeasurementResult& result,
    const ImageMeasurementOptions& options)
{
    std::string rows;
    if (result.failure)
        return rows;
    const std::string fileField = csvField(file);
    std::optional<double> scale;
    if (options.scale)
        scale = options.scale->micrometresPerPixel;
    for (const MeasuredParticle& p : result.particles) {
        rows += fileField;
        rows += ',' + numberText(std::int64_t(p.number));
        rows += ',' + numberText(p.area);
        rows += ',' + numberText(std::int64_t(p.left));
        rows += ',' + numberText(std::int64_t(p.top));
        rows += ',' + numberText(std::int64_t(p.right));
        rows += ',' + numberText(std::int64_t(p.bottom));
        rows += ',' + numberText(p.centroidX);
        rows += ',' + numberText(p.centroidY);
        // No comma is added before the measures, just as the header adds none before
        // particleMeasureHeader: both leave the separator to the called function.
        rows += particleMeasureFields(p.measures, scale);
        rows += "\r\n";
    }
    return rows;
}

} // namespace qel
