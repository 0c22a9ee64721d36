#pragma once

#include "measurement/ParticleRun.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qel {

// Fills the holes of a particle, working on its runs alone.
//
// A hole is a 4-connected piece of background (the pixels that are not the particle's) that
// does not reach beyond the particle's bounding box: background 4-connected because the
// particle is 8-connected, so a diagonal gap in a ring does not open its inside. Pixels of
// other particles inside a hole count as background and are filled too.
//
// Every hole pixel lies in a gap between two runs of one row. A gap joins the gaps of the
// rows above and below that share a column with it, and the outside when it shares a column
// with the part of such a row that lies left of its first run or right of its last (or when
// its row is the top or bottom one). A union-find over the gaps then says which are holes:
// O(runs) apart from the near-constant union-find. Holds its working buffers from one
// particle to the next; not thread-safe.
class HoleFiller {
public:
    // The runs of the particle with its holes filled, sorted by inRasterOrder, valid until
    // the next call. `runs`: disjoint, sorted by inRasterOrder.
    std::span<const ParticleRun> fill(std::span<const ParticleRun> runs);

private:
    struct Gap {
        std::int32_t y = 0;
        std::int32_t x0 = 0; // the gap is columns x0 .. x1 - 1
        std::int32_t x1 = 0;
        std::uint32_t afterRun = 0; // index of the run left of the gap
    };
    struct Row {
        std::int32_t y = 0;
        std::int32_t left = 0; // x0 of the first run
        std::int32_t right = 0; // x1 of the last run
        std::uint32_t firstGap = 0;
        std::uint32_t gapCount = 0;
    };

    void joinRows(const Row& upper, const Row& lower);
    std::uint32_t root(std::uint32_t gap);
    void unite(std::uint32_t a, std::uint32_t b);

    std::vector<Row> m_rows;
    std::vector<Gap> m_gaps;
    std::vector<std::uint32_t> m_parent; // union-find over the gaps; the last node is the outside
    std::vector<ParticleRun> m_filled;
};

} // namespace qel
