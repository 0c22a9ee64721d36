#pragma once

#include "imaging/core/QelBlobResults.h"
#include "measurement/ParticleRun.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qel {

// The columns of a run, x0 up to but not including x1, for the measures that read the
// analyser's runs where they lie as well as their own.
inline std::int32_t runStart(const ParticleRun& run)
{
    return run.x0;
}
inline std::int32_t runEnd(const ParticleRun& run)
{
    return run.x1;
}
inline std::int32_t runStart(const BlobRun& run)
{
    return run.first;
}
inline std::int32_t runEnd(const BlobRun& run)
{
    return run.last + 1;
}

// A bound on the number of rows that have runs, for runs sorted in raster order (at least
// one): the rows from the first run's to the last's, or the runs themselves when there are
// fewer. For a particle with many runs per row (a cluster grown through noise) the rows are far
// fewer than the runs; for a few pixels far apart, the runs are.
template <typename Run> std::size_t rowsWithRunsAtMost(std::span<const Run> runs)
{
    const auto rowsSpanned = std::uint64_t(std::int64_t(runs.back().y) - runs.front().y + 1);
    return std::size_t(std::min<std::uint64_t>(rowsSpanned, runs.size()));
}

// inRasterOrder for either kind of run.
template <typename Run> bool columnsInRasterOrder(const Run& a, const Run& b)
{
    return a.y != b.y ? a.y < b.y : runStart(a) < runStart(b);
}

// Whether `runs` are one run per row, each row right below the previous one: the common shape
// of a compact particle, and then they are in raster order too. Branch-free, since the answer
// comes at the end.
template <typename Run> bool oneRunPerRowDown(std::span<const Run> runs)
{
    bool down = true;
    for (std::size_t k = 1; k < runs.size(); ++k)
        down &= runs[k].y == runs[k - 1].y + 1;
    return down;
}

} // namespace qel
