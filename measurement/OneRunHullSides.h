#pragma once

#include "measurement/FeretDiameters.h"

#include <cstddef>
#include <cstdint>

namespace qel {

// The hull's candidate vertices of a particle of one run per row in AVX-512 lanes, 16 corner
// rows at a time.
//
// Why: for those particles, most of them, recording each corner row's outer corners and then
// dropping, in a second pass, those that do not turn strictly with their neighbours were two
// scalar loops of 16-byte stores and loads per corner row and side. In lanes the runs' ends
// are loaded once, each corner row's corner and its turn are a few vector instructions, and
// the survivors are compressed into place: what HullChains::addRowsOfOneRun followed by
// FeretCalipers' filter leaves, corner for corner.

// The extra entries, past the candidates, that oneRunHullSidesAvx512 may overwrite: whole
// lane groups of corners are stored.
inline constexpr std::size_t oneRunHullSlack = hullChainsSlack;

struct HullSideCounts {
    std::size_t right = 0; // candidates written to right[1 ..]
    std::size_t left = 0; // to left[1 ..]
};

// `runs`: `count` (>= 1) records of three 32-bit words, as for sumOneRunRowsAvx512: y, the
// first column, and the last column plus `endOffset` is past the last; one run per row, each
// row right below the previous one, the particle at most 2^29 pixels wide. Writes the right
// side's candidates to right[1 ..] and the left side's to left[1 ..], from the top corner row
// to the bottom one (below the last run), each the outer corner of its corner row, those that
// do not turn strictly with the corner rows above and below dropped (the first and the last
// kept). `right` and `left` need count + 2 + oneRunHullSlack entries. May only run where
// cpuHasAvx512() (SmallHullPairs.h).
HullSideCounts oneRunHullSidesAvx512(const std::int32_t* runs, std::size_t count,
    std::int32_t endOffset, HullCorner* right, HullCorner* left);

// The most runs for which shortOneRunHullAvx512 is worth trying: above, a side has more than
// 32 corners that turn with the rows above and below, or the hull more than 32 vertices,
// nearly always.
inline constexpr std::size_t mostShortHullRuns = 96;

// The convex hull of a particle of few hull vertices, in the order FeretCalipers walks it:
// from the top corner row's right corner down the right side, then up the left side.
struct ShortOneRunHull {
    // Each vertex relative to the first, packed as SmallHullPairs.h packs them, then zeros up to
    // registerHullMostCorners entries (what smallHullPairsOfPackedAvx512 reads).
    alignas(64) std::uint32_t packed[32];
    // The same vertices relative to the first, unpacked.
    alignas(64) std::int32_t x[32];
    alignas(64) std::int32_t y[32];
    std::size_t count = 0; // 4 .. 32 vertices
};

// Builds the hull of a particle of `count` (>= 1) runs, one per row, each row right below the
// previous one, from records as for oneRunHullSidesAvx512, in registers: the corner rows that
// turn strictly with the rows above and below are gathered into two registers a side (one
// where 16 lanes hold them), and then
// dropped, in rounds, where they do not turn strictly with the corners left on either side,
// until every corner turns. What is left is what Andrew's monotone chain keeps (a corner that
// does not turn with two corners of the particle is no hull vertex, and a chain monotone in y
// that turns strictly at every corner is convex), without the chain's pops, whose branches
// hardly predict. False, with `hull` meaningless, where more than 32 corners of a side turn with
// the rows above and below, the hull has more than registerHullMostCorners vertices, some
// candidate lies further than smallHullCoordinateLimit from the first in x, or the particle has
// that many rows. May only run where cpuHasAvx512().
bool shortOneRunHullAvx512(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset, ShortOneRunHull& hull);

} // namespace qel
