#pragma once

#include "imaging/core/QelBlobResults.h"
#include "measurement/ParticleRun.h"

#include <cstdint>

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

// inRasterOrder for either kind of run.
template <typename Run> bool columnsInRasterOrder(const Run& a, const Run& b)
{
    return a.y != b.y ? a.y < b.y : runStart(a) < runStart(b);
}

} // namespace qel
