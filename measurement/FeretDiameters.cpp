#include "measurement/FeretDiameters.h"

#include <cmath>
#include <numbers>

namespace qel {

namespace {

using Corner = FeretCalipers::Corner;

// Twice the signed area of the triangle (o, a, b); positive when b lies to the left of o -> a.
std::int64_t cross(const Corner& o, const Corner& a, const Corner& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

std::int64_t squaredDistance(const Corner& a, const Corner& b)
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

    static Direction between(const Corner& a, const Corner& b)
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

    void consider(const Corner& a, const Corner& b)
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

void FeretCalipers::buildHull(std::span<const ParticleRun> runs)
{
    // Corner row Y touches pixel rows Y - 1 and Y; per corner row only the outermost corners
    // can be hull vertices: those right of every run make the right side of the hull, those
    // left of every run the left side. Each side is one pass of Andrew's monotone chain down
    // the corner rows, which come sorted.
    // At most one corner row more than the runs; the stacks are plain arrays sized once, since
    // their pushes and pops are the inner loop of the measures.
    // The right side's array takes the left side after it, which makes the hull in place.
    const std::size_t most = runs.size() + 1;
    if (m_left.size() < most) {
        m_right.resize(2 * most);
        m_left.resize(most);
    }
    Corner* const right = m_right.data();
    Corner* const left = m_left.data();
    std::size_t rightCount = 0;
    std::size_t leftCount = 0;
    auto addCornerRow = [&](std::int64_t y, std::int64_t leftX, std::int64_t rightX) {
        const Corner r {rightX, y};
        while (rightCount >= 2 && cross(right[rightCount - 2], right[rightCount - 1], r) <= 0)
            --rightCount;
        right[rightCount++] = r;
        const Corner l {leftX, y};
        while (leftCount >= 2 && cross(left[leftCount - 2], left[leftCount - 1], l) >= 0)
            --leftCount;
        left[leftCount++] = l;
    };
    std::size_t i = 0;
    bool havePrevious = false;
    std::int64_t previousY = 0, previousLeft = 0, previousRight = 0;
    while (i < runs.size()) {
        const std::int64_t y = runs[i].y;
        const std::int64_t left = runs[i].x0;
        while (i + 1 < runs.size() && runs[i + 1].y == y)
            ++i;
        const std::int64_t right = runs[i].x1;
        ++i;
        if (havePrevious && previousY + 1 == y) {
            addCornerRow(y, std::min(left, previousLeft), std::max(right, previousRight));
        } else {
            if (havePrevious)
                addCornerRow(previousY + 1, previousLeft, previousRight);
            addCornerRow(y, left, right);
        }
        havePrevious = true;
        previousY = y;
        previousLeft = left;
        previousRight = right;
    }
    addCornerRow(previousY + 1, previousLeft, previousRight);

    // Down the right side, then up the left one; the four corners where the sides meet the
    // top and bottom rows are extreme, so every turn of the polygon is a strict left turn.
    for (std::size_t k = leftCount; k-- > 0;)
        right[rightCount++] = left[k];
    m_hullSize = rightCount;
}

FeretDiameters FeretCalipers::measure(std::span<const ParticleRun> runs)
{
    if (runs.empty())
        return {};
    buildHull(runs);

    // Rotating calipers: for each hull edge, the vertex farthest from its line; where an
    // opposite edge is parallel, both of its ends are antipodal to both ends of the edge.
    const std::size_t n = m_hullSize; // at least 4: a pixel square
    const Corner* const h = m_right.data();
    const auto after = [n](std::size_t k) { return k + 1 == n ? 0 : k + 1; };
    LongestPair longest;
    // The width across edge i is cross / |edge|: the smallest is found by comparing
    // cross^2 * |other edge|^2 both ways, without a division per edge.
    double narrowestArea = 0;
    double narrowestEdge = 0; // squared length; 0: none yet
    std::size_t far = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = after(i);
        std::int64_t farArea = cross(h[i], h[next], h[far]);
        std::size_t afterFar = after(far);
        std::int64_t afterFarArea = cross(h[i], h[next], h[afterFar]);
        while (afterFarArea > farArea) {
            far = afterFar;
            farArea = afterFarArea;
            afterFar = after(far);
            afterFarArea = cross(h[i], h[next], h[afterFar]);
        }
        longest.consider(h[i], h[far]);
        longest.consider(h[next], h[far]);
        if (afterFarArea == farArea) {
            longest.consider(h[i], h[afterFar]);
            longest.consider(h[next], h[afterFar]);
        }
        const double area = double(farArea);
        const double edge = double(squaredDistance(h[i], h[next]));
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
