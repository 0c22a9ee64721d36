#include "measurement/FeretDiameters.h"

#include <cmath>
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
    double degrees() const { return std::atan2(double(y), double(x)) * (180 / std::numbers::pi); }
};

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

} // namespace

FeretDiameters FeretCalipers::measure(std::span<const ParticleRun> runs)
{
    if (runs.empty())
        return {};
    HullChains chains = beginRows(runs.size());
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
    chains.addCornerRow(chains.m_previousY + 1, chains.m_previousLeft, chains.m_previousRight);
    // Down the right side, then up the left one; the four corners where the sides meet the
    // top and bottom rows are extreme, so every turn of the polygon is a strict left turn.
    HullCorner* const h = chains.m_right + 1; // past the sentinel
    std::size_t n = chains.m_rightCount - 1;
    for (std::size_t k = chains.m_leftCount; k-- > 1;)
        h[n++] = chains.m_left[k];
    h[n] = h[0]; // at least 4 corners (a pixel square), and the first again after them

    // Rotating calipers: for each hull edge, the vertex farthest from its line; where an
    // opposite edge is parallel, both of its ends are antipodal to both ends of the edge.
    const auto after = [n](std::size_t k) { return k + 1 == n ? 0 : k + 1; };
    LongestPair longest;
    // The width across edge i is cross / |edge|: the smallest is found by comparing
    // cross^2 * |other edge|^2 both ways, without a division per edge.
    double narrowestArea = 0;
    double narrowestEdge = 0; // squared length; 0: none yet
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
        const double area = double(farReach - reach(h[i]));
        const double edge = double(ex * ex + ey * ey);
        if (narrowestEdge == 0
            || area * area * narrowestEdge < narrowestArea * narrowestArea * edge) {
            narrowestArea = area;
            narrowestEdge = edge;
        }
    }

    FeretDiameters result;
    result.maximum = std::sqrt(double(longest.squaredLength));
    result.minimum = narrowestArea / std::sqrt(narrowestEdge);
    result.angle = longest.direction.degrees();
    return result;
}

} // namespace qel
