#pragma once

#include "measurement/ParticleRun.h"
#include "measurement/RunColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

namespace qel {

// The four-direction Crofton estimate of the length of a pixel set's boundary, holes'
// boundaries included.
//
// The Cauchy-Crofton formula gives the length of a curve as (1/2) * integral over directions
// theta in [0, pi) and offsets p of the number of times the line (theta, p) crosses it. Taken
// over the four directions 0, 45, 90 and 135 degrees (each standing for pi/4 of the angle) and
// over the lines through pixel centres (spaced 1 apart for 0 and 90 degrees, 1/sqrt(2) for the
// diagonals), a crossing is a pair of neighbouring pixels along the line of which exactly one
// belongs to the set:
//
//     perimeter = pi/8 * (N0 + N90 + (N45 + N135) / sqrt(2))
//
// where Nd counts the unordered pairs {p, p + d} with exactly one pixel in the set, d being
// (1, 0), (0, 1), (1, 1) and (-1, 1); everything outside the runs is background. This is the
// quantity scikit-image calls perimeter_crofton(mask, directions=4); a single pixel measures
// pi/2 * (1 + 1/sqrt(2)).
//
// Counted from the runs in O(runs): Nd = 2 * (area - Ad), Ad being the number of pixel pairs
// {p, p + d} inside the set, found by overlapping each row's runs with the next row's.
// `runs` are disjoint, sorted by inRasterOrder; rows without runs are allowed.
double croftonPerimeter(std::span<const ParticleRun> runs);

// The same count fed one row at a time (the runs of each row that has any, from the top), so
// that a caller can read the runs once for every measure. `Run`: ParticleRun or BlobRun.
template <typename Run> class CroftonCounter {
public:
    // `row`: the runs of one row, left to right, below the previous row; they must stay where
    // they are until the next row has been added.
    void addRow(std::span<const Run> row);
    // The same as addRow for each run, for runs that are one per row, each row right below
    // the previous one (see oneRunPerRowDown), as the first rows added: one tight loop.
    void addRowsOfOneRun(std::span<const Run> runs);
    // Pair counts found by the caller (see countRowMasks), as the only rows added: `area`
    // pixels, `horizontal` pairs {p, p + (1, 0)} inside, and so on.
    void addPairCounts(std::int64_t area, std::int64_t horizontal, std::int64_t vertical,
        std::int64_t diagonal, std::int64_t antiDiagonal)
    {
        m_area += area;
        m_horizontal += horizontal;
        m_vertical += vertical;
        m_diagonal += diagonal;
        m_antiDiagonal += antiDiagonal;
    }
    double perimeter() const;
    // The number of pixels in the rows added.
    std::int64_t area() const { return m_area; }

private:
    static std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
    {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    }
    void countPairsBetweenRows(std::span<const Run> upper, std::span<const Run> lower);
    void countPairsBetweenRuns(const Run& above, const Run& below)
    {
        const std::int64_t a0 = runStart(above), a1 = runEnd(above);
        const std::int64_t b0 = runStart(below), b1 = runEnd(below);
        m_vertical += overlap(a0, a1, b0, b1);
        m_diagonal += overlap(a0 + 1, a1 + 1, b0, b1);
        m_antiDiagonal += overlap(a0 - 1, a1 - 1, b0, b1);
    }

    std::int64_t m_area = 0;
    std::int64_t m_horizontal = 0; // pairs {p, p + (1, 0)} inside
    std::int64_t m_vertical = 0; // {p, p + (0, 1)}
    std::int64_t m_diagonal = 0; // {p, p + (1, 1)}
    std::int64_t m_antiDiagonal = 0; // {p, p + (-1, 1)}
    std::span<const Run> m_previousRow;
};

template <typename Run> void CroftonCounter<Run>::addRow(std::span<const Run> row)
{
    for (const Run& run : row) {
        const std::int64_t length = std::int64_t(runEnd(run)) - runStart(run);
        m_area += length;
        m_horizontal += length - 1;
    }
    if (!m_previousRow.empty() && std::int64_t(m_previousRow.front().y) + 1 == row.front().y) {
        if (row.size() == 1 && m_previousRow.size() == 1) // most rows of compact particles
            countPairsBetweenRuns(m_previousRow.front(), row.front());
        else
            countPairsBetweenRows(m_previousRow, row);
    }
    m_previousRow = row;
}

template <typename Run> void CroftonCounter<Run>::addRowsOfOneRun(std::span<const Run> runs)
{
    for (std::size_t k = 0; k < runs.size(); ++k) {
        m_area += std::int64_t(runEnd(runs[k])) - runStart(runs[k]);
        if (k > 0)
            countPairsBetweenRuns(runs[k - 1], runs[k]);
    }
    m_horizontal += m_area - std::int64_t(runs.size());
    m_previousRow = runs.subspan(runs.size() - 1);
}

// A run of the lower row meets the upper runs whose columns, widened by one on each side, it
// overlaps; both rows are sorted, so one forward cursor finds them.
template <typename Run>
void CroftonCounter<Run>::countPairsBetweenRows(
    std::span<const Run> upper, std::span<const Run> lower)
{
    std::size_t first = 0;
    for (const Run& below : lower) {
        const std::int64_t b0 = runStart(below);
        const std::int64_t b1 = runEnd(below);
        while (first < upper.size() && runEnd(upper[first]) + 1 <= b0)
            ++first;
        for (std::size_t i = first; i < upper.size() && runStart(upper[i]) - 1 < b1; ++i)
            countPairsBetweenRuns(upper[i], below);
    }
}

template <typename Run> double CroftonCounter<Run>::perimeter() const
{
    const auto crossings = [this](std::int64_t inside) { return 2.0 * double(m_area - inside); };
    return std::numbers::pi / 8
        * (crossings(m_horizontal) + crossings(m_vertical)
            + (crossings(m_diagonal) + crossings(m_antiDiagonal)) / std::numbers::sqrt2);
}

} // namespace qel
