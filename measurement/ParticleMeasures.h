#pragma once

#include "imaging/core/QelBlobResults.h"
#include "measurement/CroftonPerimeter.h"
#include "measurement/FeretDiameters.h"
#include "measurement/HoleFilling.h"
#include "measurement/OneRunRows.h"
#include "measurement/ParticleRun.h"
#include "measurement/RowMasks.h"
#include "measurement/SmallHullPairs.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qel {

// The size and shape of one particle, in pixel units, computed from its runs (no label image).
// A particle is its pixels as the analyser found them: 8-connected, holes as they are (or
// filled, on request). Each pixel is a unit square.
struct ParticleMeasures {
    double area = 0; // the number of pixels
    double ecd = 0; // equivalent circle diameter: sqrt(4 * area / pi)
    double feretMax = 0; // see FeretDiameters::maximum
    double feretMin = 0; // see FeretDiameters::minimum
    double feretAngle = 0; // degrees in [0, 180); see FeretDiameters::angle
    double perimeter = 0; // four-direction Crofton estimate; see croftonPerimeter
    double circularity = 0; // 4 * pi * area / perimeter^2, not clipped (a disc comes near 1)
    double aspectRatio = 0; // feretMax / feretMin, at least 1
    // The bounding box in pixels (right - left + 1, bottom - top + 1), for the edge correction.
    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;
};

// The measures that carry a length, in micrometres.
struct ScaledParticleMeasures {
    double areaUm2 = 0; // area * scale^2
    double ecdUm = 0; // the others: the pixel value * scale
    double feretMaxUm = 0;
    double feretMinUm = 0;
    double perimeterUm = 0;
};

// `micrometresPerPixel`: the scale of square pixels, finite and > 0.
ScaledParticleMeasures scaledMeasures(const ParticleMeasures& measures, double micrometresPerPixel);

struct ParticleMeasureOptions {
    // Measure each particle with its holes filled (see HoleFiller): for powders whose bright
    // centres binarize as holes. The hull, and so the Feret diameters, are the same either way.
    bool fillHoles = false;
};

// The ways a ParticleMeasurer may take, every one giving the same doubles: by default the
// fastest this CPU runs; the tests force the others.
struct MeasurerPaths {
    // How the Feret diameters are searched for; one that cpuRuns.
    FeretSearch feretSearch = fastestFeretSearch();
    // Particles with several runs in a row and at most 64 pixels wide counted on bit masks of
    // their rows (see RowMasks.h); only where cpuHasPopcount().
    bool rowMasks = cpuHasPopcount();
    // Particles of one run per row counted in AVX-512 lanes (see OneRunRows.h), from 2 runs; only
    // where cpuHasAvx512().
    bool vectorRows = cpuHasAvx512();
    // The hull's candidate corners of rows of one run each (those particles, and the rows the
    // bit masks counted) found in AVX-512 lanes (see OneRunHullSides.h), from 8 rows; only where
    // cpuHasAvx512().
    bool vectorHullSides = cpuHasAvx512();
    // The hull of short particles of one run per row (see shortOneRunHullAvx512) built and
    // searched without leaving the AVX-512 registers; only where cpuHasAvx512() and with
    // feretSearch Avx512Pairs.
    bool shortHullsInLanes = cpuHasAvx512();
};

// Measures particles from their runs in O(runs) plus the hull. Keeps its working buffers from
// one particle to the next, so that measuring every particle of an image allocates only while
// the buffers grow; not thread-safe (one per thread).
class ParticleMeasurer {
public:
    explicit ParticleMeasurer(const MeasurerPaths& paths = {})
        : m_rowMasks(paths.rowMasks)
        , m_vectorRows(paths.vectorRows)
        , m_vectorHullSides(paths.vectorHullSides)
        , m_shortHullsInLanes(paths.shortHullsInLanes)
        , m_calipers(paths.feretSearch)
    {
    }

    // `runs`: the runs of one particle, at least one, disjoint, in any order (they are put in
    // raster order when they are not).
    ParticleMeasures measure(
        std::span<const ParticleRun> runs, const ParticleMeasureOptions& options);
    // The same for the analyser's runs (columns first .. last inclusive), read in place when
    // they come in raster order and no holes are to be filled.
    ParticleMeasures measure(std::span<const BlobRun> runs, const ParticleMeasureOptions& options);

private:
    // `runs`: sorted by inRasterOrder, at least one; the holes filled when asked for.
    ParticleMeasures measureSorted(
        std::span<const ParticleRun> runs, const ParticleMeasureOptions& options);
    // Every measure in one pass over the rows of `runs`, read where they lie: at least one,
    // sorted by inRasterOrder, holes as the measures should see them. `vectorSums`: null, or
    // what sumOneRunRowsAvx512 gave for them where usesVectorRows.
    template <typename Run>
    ParticleMeasures measureRows(
        std::span<const Run> runs, const OneRunRowSums* vectorSums = nullptr);
    // Whether the row pass counts `runCount` runs in vector lanes (sumOneRunRowsAvx512).
    bool usesVectorRows(std::size_t runCount) const;
    // The row pass on bit masks of the rows of `runs` (sorted, not one run per row), for a
    // particle from `left` to `right` (x1 of its last column); false, with nothing added,
    // where the masks do not fit it or some row between its first and last has no run. Its
    // hull as hullOfEveryRowOfOneRun takes the rows' extents, `feretDone` telling which way.
    template <typename Run>
    bool countRowMasks(std::span<const Run> runs, std::int32_t left, std::int32_t right,
        CroftonCounter<Run>& crofton, HullChains& hull, FeretDiameters& feret, bool& feretDone);
    // The hull of a particle whose rows are `runs`, one run each, each right below the
    // previous one, from `left` to `right` (its columns): for short ones, built in lanes and
    // its diameters written to `feret` (true); else its rows added to `hull` for finishRows,
    // in vector lanes where they pay (false).
    template <typename Run>
    bool hullOfEveryRowOfOneRun(std::span<const Run> runs, std::int32_t left, std::int32_t right,
        HullChains& hull, FeretDiameters& feret);

    bool m_rowMasks;
    bool m_vectorRows;
    bool m_vectorHullSides;
    bool m_shortHullsInLanes;
    std::vector<std::uint64_t> m_rowMaskWords; // one per row
    std::vector<ParticleRun> m_rowExtents; // one per row: its first pixel to past its last
    std::vector<ParticleRun> m_sorted;
    HoleFiller m_holeFiller;
    FeretCalipers m_calipers;
};

} // namespace qel
