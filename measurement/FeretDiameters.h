#pragma once

#include "measurement/ParticleRun.h"
#include "measurement/RunColumns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qel {

// The Feret (caliper) diameters of a particle whose pixels are unit squares.
struct FeretDiameters {
    // The largest distance between two corners of the particle's pixel squares.
    double maximum = 0;
    // The smallest width of the convex hull of the pixel squares over all directions (the
    // distance between two parallel lines that enclose the particle, at its smallest).
    double minimum = 0;
    // The direction of the longest corner pair, in degrees in [0, 180): atan2(-dy, dx) with x
    // to the right and y down the image (a line running up to the right is near 45), folded
    // by 180 since a pair has no order. Where several pairs are equally long, the smallest
    // such angle (a single pixel: 45).
    double angle = 0;
};

// A corner of the pixel squares, in the pixel grid's integer coordinates.
struct HullCorner {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// The entries past a side's corners that HullChains may overwrite while recording them.
inline constexpr std::size_t hullChainsSlack = 16;

// The two sides of a particle's convex hull, fed one pixel row at a time from the top.
// Corner row Y touches pixel rows Y - 1 and Y; per corner row only the outermost corners can
// be hull vertices: those right of every run make the right side of the hull, those left of
// every run the left side. The rows only record those corners; FeretCalipers::finishRows then
// keeps each side's hull vertices (Andrew's monotone chain down the corner rows, which come
// sorted). A value kept in the caller's frame, so that its counts stay in registers while it
// works on FeretCalipers' buffers.
class HullChains {
public:
    HullChains(HullCorner* right, HullCorner* left)
        : m_right(right)
        , m_left(left)
    {
    }
    // `y`: the row, below the previous one; `left`: x0 of its first run; `right`: x1 of its
    // last run.
    void addRow(std::int64_t y, std::int64_t left, std::int64_t right)
    {
        if (m_cornerRowCount == 0) {
            addCornerRow(y, left, right);
        } else if (m_previousY + 1 == y) {
            addCornerRow(y, std::min(left, m_previousLeft), std::max(right, m_previousRight));
        } else {
            addCornerRow(m_previousY + 1, m_previousLeft, m_previousRight);
            addCornerRow(y, left, right);
            m_rowsApart = true;
        }
        m_previousY = y;
        m_previousLeft = left;
        m_previousRight = right;
    }

    // The same as addRow for each run, for runs that are one per row, each row right below
    // the previous one (see oneRunPerRowDown), as the first rows added: one loop on locals,
    // which the stores into the buffers cannot alias.
    template <typename Run> void addRowsOfOneRun(std::span<const Run> runs);

    // The same as addRowsOfOneRun, for every row of the particle, and the corners that cannot
    // be hull vertices already dropped, in AVX-512 lanes (see OneRunHullSides.h): only where
    // cpuHasAvx512(), for `count` runs in the records sumOneRunRowsAvx512 reads, one per row,
    // each row right below the previous one, the particle at most 2^29 pixels wide. Nothing
    // may be added after.
    void addEveryRowOfOneRunAvx512(
        const std::int32_t* runs, std::size_t count, std::int32_t endOffset);

private:
    friend class FeretCalipers;

    // Slot 0 is left for a sentinel, see keepHullSide.
    void addCornerRow(std::int64_t y, std::int64_t leftX, std::int64_t rightX)
    {
        ++m_cornerRowCount;
        m_right[m_cornerRowCount] = {rightX, y};
        m_left[m_cornerRowCount] = {leftX, y};
    }

    HullCorner* m_right; // from slot 1: the rightmost corner of each corner row, from the top
    HullCorner* m_left; // from slot 1: the leftmost
    std::size_t m_cornerRowCount = 0;
    bool m_rowsApart = false; // whether some corner row is not right below the previous one
    // Whether m_right[1 .. m_rightCandidates] and m_left[1 .. m_leftCandidates] hold every
    // corner row's corners that may be hull vertices (addEveryRowOfOneRunAvx512).
    bool m_candidatesOnly = false;
    std::size_t m_rightCandidates = 0;
    std::size_t m_leftCandidates = 0;
    // The previous row: its y, and the x of its first run's start and last run's end.
    std::int64_t m_previousY = 0;
    std::int64_t m_previousLeft = 0;
    std::int64_t m_previousRight = 0;
};

template <typename Run> void HullChains::addRowsOfOneRun(std::span<const Run> runs)
{
    HullCorner* const right = m_right;
    HullCorner* const left = m_left;
    std::int64_t y = runs.front().y;
    std::int64_t previousLeft = runStart(runs.front());
    std::int64_t previousRight = runEnd(runs.front());
    right[1] = {previousRight, y};
    left[1] = {previousLeft, y};
    for (std::size_t k = 1; k < runs.size(); ++k) {
        const std::int64_t runLeft = runStart(runs[k]);
        const std::int64_t runRight = runEnd(runs[k]);
        ++y;
        right[k + 1] = {std::max(runRight, previousRight), y};
        left[k + 1] = {std::min(runLeft, previousLeft), y};
        previousLeft = runLeft;
        previousRight = runRight;
    }
    m_cornerRowCount = runs.size();
    m_previousY = y;
    m_previousLeft = previousLeft;
    m_previousRight = previousRight;
}

// How FeretCalipers searches the hull for the longest pair and the narrowest width. Every way
// gives the same doubles; they differ in speed only. The pairs ways compare every vertex pair
// of hulls up to largestPairedHull vertices in SIMD lanes (see SmallHullPairs.h) and use the
// calipers for larger ones; Calipers is the portable way, for every hull.
enum class FeretSearch { Calipers, Avx2Pairs, Avx512Pairs };

// The fastest way this CPU runs.
FeretSearch fastestFeretSearch();
// Whether this CPU runs `search`.
bool cpuRuns(FeretSearch search);
// The most hull vertices `search` compares pair by pair (0: none); the calipers take over
// above, where they are faster.
std::size_t largestPairedHull(FeretSearch search);

// Finds the Feret diameters of particles. The convex hull of a union of pixel squares has its
// vertices among the outer corners of each row's leftmost and rightmost run ends, so it is
// built from two points per corner row (HullChains: O(rows)); the rotating calipers then walk
// its antipodal vertex pairs once (O(hull vertices)), or for small hulls every vertex pair is
// compared in SIMD lanes (see FeretSearch): the longest pair is the maximum, and the smallest
// over hull edges of the farthest vertex's distance from the edge is the minimum width. The
// lengths and turns are exact integer arithmetic on corner coordinates, and the widths are
// compared in edge order the same way on every path, so every path gives the same doubles.
// Holds its working buffers from one particle to the next; not thread-safe (one per thread).
class FeretCalipers {
public:
    // `search`: one that cpuRuns.
    explicit FeretCalipers(FeretSearch search = fastestFeretSearch());

    // `runs`: the particle's runs, at least one, sorted by inRasterOrder.
    FeretDiameters measure(std::span<const ParticleRun> runs);

    // The same, fed one pixel row at a time so that a caller can read the runs once for
    // every measure: beginRows, then HullChains::addRow for each row that has runs, from the
    // top, then finishRows with those chains. `rowCount`: at least the number of rows that
    // follow. The chains are valid until the next beginRows.
    HullChains beginRows(std::size_t rowCount);
    // Needs at least one row added.
    FeretDiameters finishRows(HullChains& chains);

    // The diameters of a particle of `count` (>= 1) runs, one per row, each right below the
    // previous one, from records as sumOneRunRowsAvx512 reads them, the hull built in AVX-512
    // lanes (shortOneRunHullAvx512, OneRunHullSides.h) instead of fed by rows: the same doubles
    // as finishRows. False, with nothing measured, where the search is not Avx512Pairs or the
    // lanes do not hold the particle's hull.
    bool measureShortOneRunRows(const std::int32_t* runs, std::size_t count, std::int32_t endOffset,
        FeretDiameters& diameters);

private:
    // The diameters of the closed hull h[0 .. n], h[n] == h[0], by comparing every pair; false
    // when it has too many vertices or too wide coordinates for m_search.
    bool comparePairs(const HullCorner* h, std::size_t n, FeretDiameters& diameters);

    FeretSearch m_search;
    // Room for the right side of the hull, top to bottom, and then the left side bottom to
    // top: the hull, convex, every turn the same way, no three in a line; one more for its
    // first corner again, so that the calipers' edges need no wrap-around.
    std::vector<HullCorner> m_right;
    std::vector<HullCorner> m_left; // room for the left side
    // comparePairs' packed corners and results, sized for largestPairedHull from the start.
    std::vector<std::uint32_t> m_packed;
    std::vector<std::int32_t> m_farthestSquared;
    std::vector<std::int32_t> m_edgeReach;
    std::vector<std::int32_t> m_edgeSquared;
};

inline HullChains FeretCalipers::beginRows(std::size_t rowCount)
{
    // Every row makes at most two corner rows (its top and, when the next row is not right
    // below, its bottom), the last row one more; with the sentinel, plain arrays sized once,
    // and room for the lane groups addEveryRowOfOneRunAvx512 stores.
    const std::size_t most = 2 * rowCount + 3 + hullChainsSlack;
    if (m_left.size() < most) {
        m_right.resize(2 * most + 1);
        m_left.resize(most);
    }
    return HullChains(m_right.data(), m_left.data());
}

} // namespace qel
