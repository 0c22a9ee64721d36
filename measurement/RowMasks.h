#pragma once

#include "measurement/ParticleRun.h"
#include "measurement/RunColumns.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel {

// The rows of a particle at most 64 pixels wide as 64-bit masks of its pixels, for the row pass
// of particles with several runs in some row.
//
// Why: grouping such a particle's runs into rows and walking a cursor between neighbouring
// rows branches on the shape at every step. With one word per row, the pixel pairs that the
// Crofton estimate counts between two rows are popcounts of shifted ANDs, and a row's first and
// last pixel are its lowest and highest bit: the same counts and row ends, without a branch that
// depends on the shape.

// The widest particle the masks hold.
inline constexpr std::int32_t rowMaskWidth = 64;

// Whether the CPU counts bits in one instruction (without it the masks are slower than runs).
bool cpuHasPopcount();

// ORs the pixels of `runs` into masks[y - top]: bit i is column left + i. `runs`: disjoint,
// every column in [left, left + rowMaskWidth), every row in [top, top + the masks' rows).
template <typename Run>
void addRunsToRowMasks(
    std::span<const Run> runs, std::int32_t left, std::int32_t top, std::uint64_t* masks)
{
    for (const Run& run : runs) {
        const std::int32_t length = runEnd(run) - runStart(run);
        const std::uint64_t bits = ~std::uint64_t(0) >> (rowMaskWidth - length);
        masks[run.y - top] |= bits << (runStart(run) - left);
    }
}

// The pixel pairs inside the particle, as CroftonCounter counts them: {p, p + (0, 1)},
// {p, p + (1, 1)} and {p, p + (-1, 1)}, and the number of pixels.
struct RowMaskCounts {
    std::int64_t area = 0;
    std::int64_t vertical = 0;
    std::int64_t diagonal = 0;
    std::int64_t antiDiagonal = 0;
    bool everyRowFilled = true; // false: some mask is empty, and its extent is meaningless
};

// Counts the pairs of `masks` (`rowCount` rows from `top`, bit i being column left + i) and
// writes each row's extent, from its first pixel to past its last, to rows[r]. May only run
// where cpuHasPopcount().
RowMaskCounts countRowMasks(const std::uint64_t* masks, std::size_t rowCount, std::int32_t left,
    std::int32_t top, ParticleRun* rows);

} // namespace qel
