#include "measurement/ParticleMeasures.h"

#include "measurement/CroftonPerimeter.h"
#include "measurement/OneRunHullSides.h"
#include "measurement/OneRunRows.h"
#include "measurement/RunColumns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <type_traits>

namespace qel {

namespace {

// The lane sums load the runs with masked loads, which pay from two runs on (their three
// scalar loops, each with an exit that hardly predicts, cost more); the hull's corner rows in
// lanes pay from about 8.
constexpr std::size_t fewestVectorRuns = 2;
constexpr std::size_t fewestVectorHullRows = 8;

// The runs as the vector kernels read them: records of three 32-bit words, y first, and the
// end's offset from the record's last word to past the last column.
template <typename Run> const std::int32_t* runRecords(std::span<const Run> runs)
{
    static_assert(sizeof(Run) == 3 * sizeof(std::int32_t) && offsetof(Run, y) == 0);
    return reinterpret_cast<const std::int32_t*>(runs.data());
}
template <typename Run> constexpr std::int32_t pastLast = std::is_same_v<Run, BlobRun> ? 1 : 0;

} // namespace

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
    // The analyser gives its runs in raster order; only the hole filling needs them copied.
    const auto inOrder = [](std::span<const BlobRun> rest) {
        return std::is_sorted(rest.begin(), rest.end(), [](const BlobRun& a, const BlobRun& b) {
            return columnsInRasterOrder(a, b); // a lambda, which inlines
        });
    };
    if (!options.fillHoles && usesVectorRows(runs.size())) {
        // The lanes see one run per row down, and so the raster order, as they count: only the
        // other particles are checked, and the row pass takes the sums as they are.
        const OneRunRowSums sums
            = sumOneRunRowsAvx512(runRecords(runs), runs.size(), pastLast<BlobRun>);
        if (sums.valid || inOrder(runs))
            return measureRows(runs, &sums);
    }
    // Most particles are one run per row, which is quicker to see than the order.
    const bool sorted = oneRunPerRowDown(runs) || inOrder(runs);
    if (sorted && !options.fillHoles && !runs.empty())
        return measureRows(runs);
    m_sorted.resize(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        m_sorted[i] = {runs[i].y, runStart(runs[i]), runEnd(runs[i])};
    if (!sorted)
        std::sort(m_sorted.begin(), m_sorted.end(), inRasterOrder);
    return measureSorted(m_sorted, options);
}

bool ParticleMeasurer::usesVectorRows(std::size_t runCount) const
{
    return m_vectorRows && runCount >= fewestVectorRuns;
}

ParticleMeasures ParticleMeasurer::measureSorted(
    std::span<const ParticleRun> runs, const ParticleMeasureOptions& options)
{
    if (runs.empty())
        return {};
    return measureRows(options.fillHoles ? m_holeFiller.fill(runs) : runs);
}

template <typename Run>
ParticleMeasures ParticleMeasurer::measureRows(
    std::span<const Run> runs, const OneRunRowSums* vectorSums)
{
    CroftonCounter<Run> crofton;
    HullChains hull = m_calipers.beginRows(rowsWithRunsAtMost(runs));
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t right = std::numeric_limits<std::int32_t>::min();
    // Rows of one run each need no grouping, and the counts then run in a tight loop (or in
    // vector lanes); narrow particles with more runs count on bit masks of their rows; the
    // others row by row.
    bool oneRunPerRow = false;
    if (usesVectorRows(runs.size())) {
        const OneRunRowSums sums = vectorSums != nullptr
            ? *vectorSums
            : sumOneRunRowsAvx512(runRecords(runs), runs.size(), pastLast<Run>);
        left = sums.left;
        right = sums.right;
        oneRunPerRow = sums.valid;
        if (oneRunPerRow)
            crofton.addPairCounts(sums.area, sums.area - std::int64_t(runs.size()), sums.vertical,
                sums.diagonal, sums.antiDiagonal);
    } else {
        for (const Run& run : runs) {
            left = std::min(left, runStart(run));
            right = std::max(right, runEnd(run));
        }
        oneRunPerRow = oneRunPerRowDown(runs);
        if (oneRunPerRow)
            crofton.addRowsOfOneRun(runs);
    }
    FeretDiameters feret;
    bool feretDone = false;
    if (oneRunPerRow)
        feretDone = hullOfEveryRowOfOneRun(runs, left, right, hull, feret);
    const bool rowsDone
        = oneRunPerRow || countRowMasks(runs, left, right, crofton, hull, feret, feretDone);
    std::size_t rowBegin = rowsDone ? runs.size() : 0;
    while (rowBegin < runs.size()) {
        const std::int32_t y = runs[rowBegin].y;
        std::size_t rowEnd = rowBegin + 1;
        while (rowEnd < runs.size() && runs[rowEnd].y == y)
            ++rowEnd;
        const std::int32_t rowLeft = runStart(runs[rowBegin]);
        const std::int32_t rowRight = runEnd(runs[rowEnd - 1]);
        crofton.addRow(runs.subspan(rowBegin, rowEnd - rowBegin));
        hull.addRow(y, rowLeft, rowRight);
        rowBegin = rowEnd;
    }
    ParticleMeasures m;
    m.area = double(crofton.area());
    m.ecd = std::sqrt(4 * m.area / std::numbers::pi);
    if (!feretDone)
        feret = m_calipers.finishRows(hull);
    m.feretMax = feret.maximum;
    m.feretMin = feret.minimum;
    m.feretAngle = feret.angle;
    m.perimeter = crofton.perimeter();
    m.circularity = 4 * std::numbers::pi * m.area / (m.perimeter * m.perimeter);
    m.aspectRatio = m.feretMax / m.feretMin;
    m.boxWidth = right - left;
    m.boxHeight = runs.back().y - runs.front().y + 1;
    return m;
}

template <typename Run>
bool ParticleMeasurer::countRowMasks(std::span<const Run> runs, std::int32_t left,
    std::int32_t right, CroftonCounter<Run>& crofton, HullChains& hull, FeretDiameters& feret,
    bool& feretDone)
{
    const std::int64_t rowCount = std::int64_t(runs.back().y) - runs.front().y + 1;
    if (!m_rowMasks || std::int64_t(right) - left > rowMaskWidth
        || rowCount > std::int64_t(runs.size()))
        return false;
    const std::int32_t top = runs.front().y;
    m_rowMaskWords.assign(std::size_t(rowCount), 0);
    m_rowExtents.resize(std::size_t(rowCount));
    addRunsToRowMasks(runs, left, top, m_rowMaskWords.data());
    const RowMaskCounts counts = qel::countRowMasks(
        m_rowMaskWords.data(), m_rowMaskWords.size(), left, top, m_rowExtents.data());
    if (!counts.everyRowFilled)
        return false;
    // Runs are disjoint, so the pairs inside them are their lengths less one each.
    crofton.addPairCounts(counts.area, counts.area - std::int64_t(runs.size()), counts.vertical,
        counts.diagonal, counts.antiDiagonal);
    feretDone = hullOfEveryRowOfOneRun(
        std::span<const ParticleRun>(m_rowExtents), left, right, hull, feret);
    return true;
}

template <typename Run>
bool ParticleMeasurer::hullOfEveryRowOfOneRun(std::span<const Run> runs, std::int32_t left,
    std::int32_t right, HullChains& hull, FeretDiameters& feret)
{
    // Short particles, most of them, have their hull built and searched in lanes.
    if (m_shortHullsInLanes && runs.size() <= mostShortHullRuns
        && m_calipers.measureShortOneRunRows(runRecords(runs), runs.size(), pastLast<Run>, feret))
        return true;
    constexpr std::int64_t widestForLanes = std::int64_t(1) << 29;
    if (m_vectorHullSides && runs.size() >= fewestVectorHullRows
        && std::int64_t(right) - left <= widestForLanes)
        hull.addEveryRowOfOneRunAvx512(runRecords(runs), runs.size(), pastLast<Run>);
    else
        hull.addRowsOfOneRun(runs);
    return false;
}

} // namespace qel
