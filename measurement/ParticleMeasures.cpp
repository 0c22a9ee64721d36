#include "measurement/ParticleMeasures.h"

#include "measurement/CroftonPerimeter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qel {

ScaledParticleMeasures scaledMeasures(const ParticleMeasures& measures, double micrometresPerPixel)
{
    const double s = micrometresPerPixel;
    return {measures.area * s * s, measures.ecd * s, measures.feretMax * s, measures.feretMin * s,
        measures.perimeter * s};
}

ParticleMeasures ParticleMeasurer::measure(
    std::span<const ParticleRun> runs, const ParticleMeasureOptions& options)
{
    if (std::is_sorted(runs.begin(), runs.end(), inRasterOrder))
        return measureSorted(runs, options);
    m_sorted.assign(runs.begin(), runs.end());
    std::sort(m_sorted.begin(), m_sorted.end(), inRasterOrder);
    return measureSorted(m_sorted, options);
}

ParticleMeasures ParticleMeasurer::measure(
    std::span<const BlobRun> runs, const ParticleMeasureOptions& options)
{
    // The analyser gives its runs in raster order: checked while they are copied, sorted only
    // when they are not.
    m_sorted.resize(runs.size());
    ParticleRun* const copy = m_sorted.data();
    bool sorted = true;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        copy[i] = {runs[i].y, runs[i].first, runs[i].last + 1};
        if (i > 0 && !inRasterOrder(copy[i - 1], copy[i]))
            sorted = false;
    }
    if (!sorted)
        std::sort(m_sorted.begin(), m_sorted.end(), inRasterOrder);
    return measureSorted(m_sorted, options);
}

ParticleMeasures ParticleMeasurer::measureSorted(
    std::span<const ParticleRun> runs, const ParticleMeasureOptions& options)
{
    ParticleMeasures m;
    if (runs.empty())
        return m;
    const std::span<const ParticleRun> pixels = options.fillHoles ? m_holeFiller.fill(runs) : runs;

    std::int64_t area = 0;
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t right = std::numeric_limits<std::int32_t>::min();
    for (const ParticleRun& run : pixels) {
        area += std::int64_t(run.x1) - run.x0;
        left = std::min(left, run.x0);
        right = std::max(right, run.x1);
    }
    m.area = double(area);
    m.ecd = std::sqrt(4 * m.area / std::numbers::pi);
    const FeretDiameters feret = m_calipers.measure(pixels);
    m.feretMax = feret.maximum;
    m.feretMin = feret.minimum;
    m.feretAngle = feret.angle;
    m.perimeter = croftonPerimeter(pixels);
    m.circularity = 4 * std::numbers::pi * m.area / (m.perimeter * m.perimeter);
    m.aspectRatio = m.feretMax / m.feretMin;
    m.boxWidth = right - left;
    m.boxHeight = pixels.back().y - pixels.front().y + 1;
    return m;
}

} // namespace qel
