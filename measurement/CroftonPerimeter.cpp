#include "measurement/CroftonPerimeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qel {

namespace {

std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

struct NeighbourPairs {
    std::int64_t horizontal = 0; // {p, p + (1, 0)}
    std::int64_t vertical = 0; // {p, p + (0, 1)}
    std::int64_t diagonal = 0; // {p, p + (1, 1)}
    std::int64_t antiDiagonal = 0; // {p, p + (-1, 1)}
};

// The pairs between the runs of one row (upper) and those of the row below (lower). A run of
// the lower row meets the upper runs whose columns, widened by one on each side, it overlaps;
// both rows are sorted, so one forward cursor finds them.
void countPairsBetweenRows(
    std::span<const ParticleRun> upper, std::span<const ParticleRun> lower, NeighbourPairs& pairs)
{
    std::size_t first = 0;
    for (const ParticleRun& below : lower) {
        while (first < upper.size() && upper[first].x1 + 1 <= below.x0)
            ++first;
        for (std::size_t i = first; i < upper.size() && upper[i].x0 - 1 < below.x1; ++i) {
            const ParticleRun& above = upper[i];
            pairs.vertical += overlap(above.x0, above.x1, below.x0, below.x1);
            pairs.diagonal += overlap(
                std::int64_t(above.x0) + 1, std::int64_t(above.x1) + 1, below.x0, below.x1);
            pairs.antiDiagonal += overlap(
                std::int64_t(above.x0) - 1, std::int64_t(above.x1) - 1, below.x0, below.x1);
        }
    }
}

} // namespace

double croftonPerimeter(std::span<const ParticleRun> runs)
{
    std::int64_t area = 0;
    NeighbourPairs pairs;
    std::span<const ParticleRun> previousRow;
    std::size_t rowBegin = 0;
    while (rowBegin < runs.size()) {
        std::size_t rowEnd = rowBegin;
        while (rowEnd < runs.size() && runs[rowEnd].y == runs[rowBegin].y) {
            const std::int64_t length = std::int64_t(runs[rowEnd].x1) - runs[rowEnd].x0;
            area += length;
            pairs.horizontal += length - 1;
            ++rowEnd;
        }
        const auto row = runs.subspan(rowBegin, rowEnd - rowBegin);
        if (!previousRow.empty() && std::int64_t(previousRow.front().y) + 1 == row.front().y)
            countPairsBetweenRows(previousRow, row, pairs);
        previousRow = row;
        rowBegin = rowEnd;
    }

    const auto crossings = [area](std::int64_t inside) { return 2.0 * double(area - inside); };
    return std::numbers::pi / 8
        * (crossings(pairs.horizontal) + crossings(pairs.vertical)
            + (crossings(pairs.diagonal) + crossings(pairs.antiDiagonal)) / std::numbers::sqrt2);
}

} // namespace qel
