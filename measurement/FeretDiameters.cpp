#include "measurement/FeretDiameters.h"

#include "imaging/core/detection/BinarizeRow.h"
#include "measurement/OneRunHullSides.h"
#include "measurement/RunColumns.h"
#include "measurement/SmallHullPairs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace qel {

namespace {

std::int64_t squaredDistance(const HullCorner& a, const HullCorner& b)
{
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// The direction of a corner pair with y pointing up, turned into the half-plane of angles
// [0, 180).
struct Direction {
    std::int64_t x = 0;
    std::int64_t y = 0;

    static Direction between(const HullCorner& a, const HullCorner& b)
    {
        Direction d {b.x - a.x, a.y - b.y};
        if (d.y < 0 || (d.y == 0 && d.x < 0))
            d = {-d.x, -d.y};
        return d;
    }
    // Exact: within the half-plane, a smaller angle lies clockwise of a larger one.
    bool isBelow(const Direction& other) const { return x * other.y - y * other.x > 0; }
    double degrees() const;
};

double degreesOf(std::int64_t x, std::int64_t y)
{
    return std::atan2(double(y), double(x)) * (180 / std::numbers::pi);
}

// The longest pairs of most particles are short, and atan2 costs about as much as the rest of
// their diameters: the directions within this reach have their degrees computed once, by the
// same expression, so that they are the same doubles.
constexpr std::int64_t tabulatedReach = 32;

class TabulatedDegrees {
public:
    TabulatedDegrees()
    {
        for (std::int64_t y = 0; y <= tabulatedReach; ++y)
            for (std::int64_t x = -tabulatedReach; x <= tabulatedReach; ++x)
                m_degrees[index(x, y)] = degreesOf(x, y);
    }
    // `x` in [-tabulatedReach, tabulatedReach], `y` in [0, tabulatedReach].
    double operator()(std::int64_t x, std::int64_t y) const { return m_degrees[index(x, y)]; }

private:
    static std::size_t index(std::int64_t x, std::int64_t y)
    {
        return std::size_t(y * (2 * tabulatedReach + 1) + x + tabulatedReach);
    }
    std::array<double, (tabulatedReach + 1) * (2 * tabulatedReach + 1)> m_degrees {};
};

// Built before main, so that the lookups need no guard.
const TabulatedDegrees tabulated;

double Direction::degrees() const
{
    // y >= 0 here; |x| <= reach as one unsigned comparison.
    if (y <= tabulatedReach && std::uint64_t(x + tabulatedReach) <= 2 * tabulatedReach)
        return tabulated(x, y);
    return degreesOf(x, y);
}

// The longest pair seen so far, the smallest angle among equally long ones.
struct LongestPair {
    std::int64_t squaredLength = -1;
    Direction direction;

    void consider(const HullCorner& a, const HullCorner& b)
    {
        const std::int64_t length = squaredDistance(a, b);
        if (length < squaredLength)
            return;
        const Direction d = Direction::between(a, b);
        if (length > squaredLength || d.isBelow(direction)) {
            squaredLength = length;
            direction = d;
        }
    }
};

// The narrowest width so far: the width across edge i is area / |edge| (area: twice that of
// the triangle on the edge with the farthest vertex); the smallest is found by comparing
// area^2 * |other edge|^2 both ways, without a division per edge. Edges are considered in
// order around the hull and a later one wins only when strictly narrower.
struct NarrowestWidth {
    // Before the first edge: infinitely wide, so that the first edge wins the comparison.
    double area = std::numeric_limits<double>::infinity();
    double squaredEdge = 1;

    void consider(std::int64_t edgeArea, std::int64_t squaredEdgeLength)
    {
        const double a = double(edgeArea);
        const double edge = double(squaredEdgeLength);
        if (a * a * squaredEdge < area * area * edge) {
            area = a;
            squaredEdge = edge;
        }
    }
};

FeretDiameters diametersOf(const LongestPair& longest, const NarrowestWidth& narrowest)
{
    FeretDiameters result;
    result.maximum = std::sqrt(double(longest.squaredLength));
    result.minimum = narrowest.area / std::sqrt(narrowest.squaredEdge);
    result.angle = longest.direction.degrees();
    return result;
}

// Twice the signed area of the triangle (o, a, b); positive when b lies to the left of
// o -> a.
std::int64_t cross(const HullCorner& o, const HullCorner& a, const HullCorner& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Drops the corners among c[1 .. count], one per corner row from the top, that cannot be hull
// vertices of their side, and returns how many are left, now in c[1 ..]. `Turn`: +1 for the
// right side, whose vertices turn with cross > 0, -1 for the left one.
//
// Most corner rows of a compact particle are not hull vertices, and Andrew's monotone chain
// alone pops them one by one on branches that hardly predict. A corner that does not turn
// strictly with its two neighbours is not a vertex, so this branch-free pass drops those; the
// chain then sees few corners that it still has to pop, and gives the same result.
//
// `Consecutive`: the corner rows are one below the other, so that the turn at a corner is
// 2 x - (the neighbours' x), without a multiplication.
template <int Turn, bool Consecutive>
std::size_t dropStraightCorners(HullCorner* c, std::size_t count)
{
    if (count <= 2)
        return count;
    std::size_t kept = 1; // the first (top) and last (bottom) corners are extreme
    HullCorner previous = c[1];
    for (std::size_t k = 2; k < count; ++k) {
        const HullCorner corner = c[k];
        const HullCorner next = c[k + 1];
        const std::int64_t turn
            = Consecutive ? 2 * corner.x - previous.x - next.x : cross(previous, corner, next);
        const bool turns = Turn * turn > 0;
        c[kept + 1] = corner;
        kept += turns;
        previous = corner;
    }
    c[++kept] = c[count];
    return kept;
}

// Keeps the right side's hull vertices among its candidates c[1 .. count], the corners coming
// sorted by row from the top (Andrew's monotone chain), and returns how many there are, now in
// c[1 ..]. Slot 0 is free for a sentinel.
std::size_t chainRightSide(HullCorner* c, std::size_t count)
{
    if (count <= 2)
        return count;
    // The sentinel, one pixel left of the first corner in its row: every later corner lies
    // below that row, so the first corner is never popped and the walk needs no size check.
    c[0] = {c[1].x - 1, c[1].y};
    std::size_t top = 2; // c[0 .. top - 1] is the chain so far
    for (std::size_t k = 2; k <= count; ++k) {
        const HullCorner corner = c[k];
        while (cross(c[top - 2], c[top - 1], corner) <= 0)
            --top;
        c[top++] = corner;
    }
    return top - 1;
}

// Appends the left side's hull vertices, up from the bottom, to the right side's h[0 .. n),
// among the left side's candidates c[1 .. count] (from the top), and returns the hull's vertex
// count. The same chain as the right side's, walking on around the hull: the right side's last
// vertex, right of the left side's first on the bottom corner row, serves as the sentinel, and
// no copy of the left side reversed is needed.
std::size_t chainLeftSideUp(const HullCorner* c, std::size_t count, HullCorner* h, std::size_t n)
{
    h[n++] = c[count];
    for (std::size_t k = count - 1; k > 0; --k) {
        const HullCorner corner = c[k];
        while (cross(h[n - 2], h[n - 1], corner) <= 0)
            --n;
        h[n++] = corner;
    }
    return n;
}

// The diameters from what a pairs kernel found: `corner(i)` gives hull vertex i; `ends`, the
// vertices that are an end of a pair `squaredLength` long; `narrowEdges`, the edges that may be
// the narrowest, with their reach and squared length. Two ends make one pair; otherwise every
// pair of ends that long is found again, for the smallest angle.
template <typename Corner>
FeretDiameters diametersOfPairs(Corner corner, std::int64_t squaredLength, std::uint64_t ends,
    std::uint64_t narrowEdges, const std::int32_t* edgeReach, const std::int32_t* edgeSquared)
{
    LongestPair longest;
    const std::uint64_t laterEnds = ends & (ends - 1);
    if (laterEnds != 0 && (laterEnds & (laterEnds - 1)) == 0) { // two ends
        longest.consider(corner(std::size_t(std::countr_zero(ends))),
            corner(std::size_t(std::countr_zero(laterEnds))));
    } else {
        for (std::uint64_t rest = ends; rest != 0; rest &= rest - 1) {
            const HullCorner a = corner(std::size_t(std::countr_zero(rest)));
            for (std::uint64_t later = rest & (rest - 1); later != 0; later &= later - 1) {
                const HullCorner b = corner(std::size_t(std::countr_zero(later)));
                if (squaredDistance(a, b) == squaredLength)
                    longest.consider(a, b);
            }
        }
    }
    NarrowestWidth narrowest;
    for (std::uint64_t rest = narrowEdges; rest != 0; rest &= rest - 1) {
        const std::size_t i = std::size_t(std::countr_zero(rest));
        narrowest.consider(edgeReach[i], edgeSquared[i]);
    }
    return diametersOf(longest, narrowest);
}

// packSmallHullAvx512's contract, in portable code.
bool packSmallHull(const HullCorner* h, std::size_t n, std::uint32_t* packed)
{
    bool fits = true;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t x = h[k].x - h[0].x;
        const std::int64_t y = h[k].y - h[0].y;
        // |x| <= limit as one unsigned comparison.
        constexpr std::uint64_t limit = smallHullCoordinateLimit;
        fits &= (std::uint64_t(x) + limit <= 2 * limit) & (std::uint64_t(y) + limit <= 2 * limit);
        packed[k] = packSmallHullCorner(std::int32_t(x), std::int32_t(y));
    }
    std::fill(packed + n, packed + smallHullCapacity(n), packed[0]);
    return fits;
}

// As many corners as the kernels' masks have bits. The pairs are faster than the calipers up to
// there, with either kernel (ellipses of about 60 hull vertices: 0.84 µs with AVX-512, 0.94 µs
// with AVX2, 1.25 µs with the calipers).
constexpr std::size_t largestHullOfPairs = smallHullMostCorners;

} // namespace

FeretCalipers::FeretCalipers(FeretSearch search)
    : m_search(search)
{
    // Sized once for the largest hull compared pair by pair, so that no particle checks.
    const std::size_t capacity = smallHullCapacity(largestPairedHull(search));
    m_packed.resize(capacity);
    m_farthestSquared.resize(capacity);
    m_edgeReach.resize(capacity);
    m_edgeSquared.resize(capacity);
}

FeretSearch fastestFeretSearch()
{
    if (cpuHasAvx512())
        return FeretSearch::Avx512Pairs;
    return cpuHasAvx2() ? FeretSearch::Avx2Pairs : FeretSearch::Calipers;
}

bool cpuRuns(FeretSearch search)
{
    switch (search) {
    case FeretSearch::Avx512Pairs:
        return cpuHasAvx512();
    case FeretSearch::Avx2Pairs:
        return cpuHasAvx2();
    case FeretSearch::Calipers:
        break;
    }
    return true;
}

std::size_t largestPairedHull(FeretSearch search)
{
    return search == FeretSearch::Calipers ? 0 : largestHullOfPairs;
}

void HullChains::addEveryRowOfOneRunAvx512(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset)
{
    const HullSideCounts candidates
        = oneRunHullSidesAvx512(runs, count, endOffset, m_right, m_left);
    m_candidatesOnly = true;
    m_rightCandidates = candidates.right;
    m_leftCandidates = candidates.left;
}

FeretDiameters FeretCalipers::measure(std::span<const ParticleRun> runs)
{
    if (runs.empty())
        return {};
    HullChains chains = beginRows(rowsWithRunsAtMost(runs));
    std::size_t i = 0;
    while (i < runs.size()) {
        const std::int64_t left = runs[i].x0;
        while (i + 1 < runs.size() && runs[i + 1].y == runs[i].y)
            ++i;
        chains.addRow(runs[i].y, left, runs[i].x1);
        ++i;
    }
    return finishRows(chains);
}

FeretDiameters FeretCalipers::finishRows(HullChains& chains)
{
    std::size_t rightCandidates = chains.m_rightCandidates;
    std::size_t leftCandidates = chains.m_leftCandidates;
    if (!chains.m_candidatesOnly) {
        chains.addCornerRow(chains.m_previousY + 1, chains.m_previousLeft, chains.m_previousRight);
        const std::size_t rows = chains.m_cornerRowCount;
        const bool consecutive = !chains.m_rowsApart;
        rightCandidates = consecutive ? dropStraightCorners<+1, true>(chains.m_right, rows)
                                      : dropStraightCorners<+1, false>(chains.m_right, rows);
        leftCandidates = consecutive ? dropStraightCorners<-1, true>(chains.m_left, rows)
                                     : dropStraightCorners<-1, false>(chains.m_left, rows);
    }
    // Down the right side, then up the left one; the four corners where the sides meet the
    // top and bottom rows are extreme, so every turn of the polygon is a strict left turn.
    HullCorner* const h = chains.m_right + 1; // past the sentinel
    const std::size_t n = chainLeftSideUp(
        chains.m_left, leftCandidates, h, chainRightSide(chains.m_right, rightCandidates));
    h[n] = h[0]; // at least 4 corners (a pixel square), and the first again after them
    FeretDiameters diameters;
    if (comparePairs(h, n, diameters))
        return diameters;

    // Rotating calipers: for each hull edge, the vertex farthest from its line; where an
    // opposite edge is parallel, both of its ends are antipodal to both ends of the edge.
    const auto after = [n](std::size_t k) { return k + 1 == n ? 0 : k + 1; };
    LongestPair longest;
    NarrowestWidth narrowest;
    std::size_t far = 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Twice the area of the triangle (h[i], h[i + 1], p) is reach(p) - reach(h[i]): the
        // farthest vertex is the one with the largest reach.
        const std::int64_t ex = h[i + 1].x - h[i].x;
        const std::int64_t ey = h[i + 1].y - h[i].y;
        const auto reach = [ex, ey](const HullCorner& p) { return ex * p.y - ey * p.x; };
        const std::size_t farBefore = far;
        std::int64_t farReach = reach(h[far]);
        std::size_t afterFar = after(far);
        std::int64_t afterFarReach = reach(h[afterFar]);
        while (afterFarReach > farReach) {
            far = afterFar;
            farReach = afterFarReach;
            afterFar = after(far);
            afterFarReach = reach(h[afterFar]);
        }
        // The previous edge has already paired its end, h[i], with an unchanged far vertex.
        if (i == 0 || far != farBefore)
            longest.consider(h[i], h[far]);
        longest.consider(h[i + 1], h[far]);
        if (afterFarReach == farReach) {
            longest.consider(h[i], h[afterFar]);
            longest.consider(h[i + 1], h[afterFar]);
        }
        narrowest.consider(farReach - reach(h[i]), ex * ex + ey * ey);
    }
    return diametersOf(longest, narrowest);
}

bool FeretCalipers::comparePairs(const HullCorner* h, std::size_t n, FeretDiameters& diameters)
{
    if (n > largestPairedHull(m_search))
        return false;
    // Relative to the first corner; a hull too wide for 16-bit coordinates takes the calipers.
    LongestPairs pairs;
    if (m_search == FeretSearch::Avx512Pairs && n <= registerHullMostCorners) {
        if (!smallHullPairsInRegistersAvx512(h, n, pairs, m_edgeReach.data(), m_edgeSquared.data()))
            return false;
    } else {
        const bool fits = m_search == FeretSearch::Avx512Pairs
            ? packSmallHullAvx512(h, n, m_packed.data())
            : packSmallHull(h, n, m_packed.data());
        if (!fits)
            return false;
        pairs = m_search == FeretSearch::Avx512Pairs
            ? smallHullPairsAvx512(m_packed.data(), n, m_farthestSquared.data(), m_edgeReach.data(),
                m_edgeSquared.data())
            : smallHullPairsAvx2(m_packed.data(), n, m_farthestSquared.data(), m_edgeReach.data(),
                m_edgeSquared.data());
    }

    const std::uint64_t ends
        = n == smallHullMostCorners ? pairs.ends : pairs.ends & ((std::uint64_t(1) << n) - 1);
    diameters = diametersOfPairs([h](std::size_t i) { return h[i]; }, pairs.squaredLength, ends,
        pairs.narrowEdges, m_edgeReach.data(), m_edgeSquared.data());
    return true;
}

bool FeretCalipers::measureShortOneRunRows(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset, FeretDiameters& diameters)
{
    ShortOneRunHull hull;
    if (m_search != FeretSearch::Avx512Pairs
        || !shortOneRunHullAvx512(runs, count, endOffset, hull))
        return false;
    const LongestPairs pairs = smallHullPairsOfPackedAvx512(
        hull.packed, hull.count, m_edgeReach.data(), m_edgeSquared.data());
    diameters = diametersOfPairs(
        [&hull](std::size_t i) {
            return HullCorner {hull.x[i], hull.y[i]};
        },
        pairs.squaredLength, pairs.ends, pairs.narrowEdges, m_edgeReach.data(),
        m_edgeSquared.data());
    return true;
}

} // namespace qel
