#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// The row pass of a particle of one run per row in AVX-512 lanes, 16 runs at a time.
//
// Why: for those particles, most of them, the scalar row pass is a few loops over the runs
// (the box, the check that the rows follow each other, the Crofton counts between each run
// and the next) whose overlaps are chains of min, max and conditional moves: about 30
// instructions a run. In lanes the runs are loaded from their 12-byte records and all of it
// is one loop of a few vector instructions per 16 runs.

// The sums of the runs `runs[0 .. count)`, each a record of three 32-bit words (y, first
// column, last column or past it).
struct OneRunRowSums {
    // false: the sums below are not valid, the caller's own pass takes over. So when the runs
    // are not one per row, each right below the previous one, and when the particle is too
    // large for 32-bit lane sums. The box (left, right) is valid either way, but for more than
    // 2^28 runs.
    bool valid = false;
    std::int64_t area = 0; // the number of pixels
    // The pairs {p, p + d} inside the particle between each run and the next, d being (0, 1),
    // (1, 1) and (-1, 1), as CroftonCounter counts them.
    std::int64_t vertical = 0;
    std::int64_t diagonal = 0;
    std::int64_t antiDiagonal = 0;
    std::int32_t left = 0; // the smallest first column
    std::int32_t right = 0; // the largest past-the-last column
};

// `runs`: `count` (>= 1) records of three 32-bit words: y, the first column, and the last column
// plus `endOffset` is past the last (1 for an inclusive last column, 0 for an exclusive one).
// Every coordinate within +-2^30. May only run where cpuHasAvx512() (SmallHullPairs.h).
OneRunRowSums sumOneRunRowsAvx512(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset);

} // namespace qel
