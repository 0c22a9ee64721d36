#include "measurement/RowMasks.h"

namespace qel {

bool cpuHasPopcount()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt");
}

__attribute__((target("popcnt"))) RowMaskCounts countRowMasks(const std::uint64_t* masks,
    std::size_t rowCount, std::int32_t left, std::int32_t top, ParticleRun* rows)
{
    RowMaskCounts counts;
    std::uint64_t above = 0;
    for (std::size_t r = 0; r < rowCount; ++r) {
        const std::uint64_t row = masks[r];
        // The builtins, not std::popcount, so that this function's target makes them one
        // instruction each (an empty row's ends are garbage, and flagged).
        counts.area += __builtin_popcountll(row);
        counts.vertical += __builtin_popcountll(above & row);
        counts.diagonal += __builtin_popcountll((above << 1) & row);
        counts.antiDiagonal += __builtin_popcountll((above >> 1) & row);
        counts.everyRowFilled &= row != 0;
        rows[r] = {top + std::int32_t(r), left + __builtin_ctzll(row | (std::uint64_t(1) << 63)),
            left + rowMaskWidth - __builtin_clzll(row | 1)};
        above = row;
    }
    return counts;
}

} // namespace qel
