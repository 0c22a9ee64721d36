/*
 * Computes the perimeter and the largest and smallest Feret diameter of one particle from its
 * runs, counting in integers until the last step. Both functions walk the runs row by row, so the
 * runs must come sorted by y and then by x0, with x1 one past the last pixel. The perimeter comes
 * from counts of neighbouring pixels that are both inside. The diameters come from a convex hull
 * around the corners of the pixel squares. The functions share no state.
 */
#pragma once

// The per-particle measures as they were first written: each measure in its own pass over a
// copy of the runs, the hull built in a separate step and the calipers wrapping around it.
// The tuned measures must give exactly the same doubles, bit for bit, so the two are compared
// with ==, not within a tolerance.

#include "measurement/ParticleRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace qel::test::reference {

// Along each direction an inside pixel has one forward neighbour, so area minus the inside pairs
// counts the steps out of the particle. There are as many steps in, hence the factor 2 in
// crossings. A single pixel has area 1 and no pairs: 2 crossings per direction, pi/8 * (4 +
// 4/sqrt(2)), about 2.68.
inline double croftonPerimeter(std::span<const ParticleRun> runs)
{
    // Works on half-open ranges; disjoint ones give a negative difference, which is clamped: [0,
    // 3) and [5, 9) give 3 - 5 = -2, so 0.
    const auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    std::int64_t area = 0, horizontal = 0, vertical = 0, diagonal = 0, antiDiagonal = 0;
    std::span<const ParticleRun> previousRow;
    std::size_t rowBegin = 0;
    while (rowBegin < runs.size()) {
        std::size_t rowEnd = rowBegin;
        while (rowEnd < runs.size() && runs[rowEnd].y == runs[rowBegin].y) {
            const std::int64_t length = std::int64_t(runs[rowEnd].x1) - runs[rowEnd].x0;
            area += length;
            horizontal += length - 1;
            ++rowEnd;
        }
        const auto row = runs.subspan(rowBegin, rowEnd - rowBegin);
        // Only rows directly below one another hold neighbouring pixels; after an empty row
        // nothing is paired.
        if (!previousRow.empty() && previousRow.front().y + 1 == row.front().y)
            for (const ParticleRun& below : row)
                for (const ParticleRun& above : previousRow) {
                    vertical += overlap(above.x0, above.x1, below.x0, below.x1);
                    // Shifting the upper run by one column turns a diagonal neighbour into a
                    // vertical one, so the same overlap counts it.
                    diagonal += overlap(above.x0 + 1, above.x1 + 1, below.x0, below.x1);
                    antiDiagonal += overlap(above.x0 - 1, above.x1 - 1, below.x0, below.x1);
                }
        previousRow = row;
        rowBegin = rowEnd;
    }
    const auto crossings = [area](std::int64_t inside) { return 2.0 * double(area - inside); };
    return std::numbers::pi / 8
        * (crossings(horizontal) + crossings(vertical)
            + (crossings(diagonal) + crossings(antiDiagonal)) / std::numbers::sqrt2);
}

struct ReferenceFeret {
    double maximum = 0;
    double minimum = 0;
    double angle = 0;
};

inline ReferenceFeret feretDiameters(std::span<const ParticleRun> runs)
{
    struct P {
        std::int64_t x = 0, y = 0;
    };
    const auto cross = [](const P& o, const P& a, const P& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<P> right, left;
    // Adds one line of pixel corners to both hull chains. Lines must arrive with increasing y.
    // Points that no longer bulge outwards are popped, collinear ones too, so each hull edge runs
    // between true corners.
    const auto addCornerRow = [&](std::int64_t y, std::int64_t leftX, std::int64_t rightX) {
        const P r {rightX, y};
        while (right.size() >= 2 && cross(right[right.size() - 2], right.back(), r) <= 0)
            right.pop_back();
        right.push_back(r);
        const P l {leftX, y};
        while (left.size() >= 2 && cross(left[left.size() - 2], left.back(), l) >= 0)
            left.pop_back();
        left.push_back(l);
    };
    std::size_t i = 0;
    bool havePrevious = false;
    std::int64_t previousY = 0, previousLeft = 0, previousRight = 0;
    while (i < runs.size()) {
        const std::int64_t y = runs[i].y, rowLeft = runs[i].x0;
        while (i + 1 < runs.size() && runs[i + 1].y == y)
            ++i;
        const std::int64_t rowRight = runs[i].x1;
        ++i;
        // The corner line y is shared by the rows above and below it, so the wider extent of both
        // counts. After a gap the earlier row is first closed at its own lower line.
        if (havePrevious && previousY + 1 == y) {
            addCornerRow(y, std::min(rowLeft, previousLeft), std::max(rowRight, previousRight));
        } else {
            if (havePrevious)
                addCornerRow(previousY + 1, previousLeft, previousRight);
            addCornerRow(y, rowLeft, rowRight);
        }
        havePrevious = true;
        previousY = y;
        previousLeft = rowLeft;
        previousRight = rowRight;
    }
    // The last row still lacks its lower corner line.
    addCornerRow(previousY + 1, previousLeft, previousRight);
    // Down the right chain and back up the left one gives a closed polygon in one turning sense,
    // so the cross products below are not negative.
    std::vector<P> h = right;
    h.insert(h.end(), left.rbegin(), left.rend());

    const std::size_t n = h.size();
    const auto after = [n](std::size_t k) { return k + 1 == n ? 0 : k + 1; };
    std::int64_t bestLength = -1, bestX = 0, bestY = 0;
    const auto consider = [&](const P& a, const P& b) {
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
        std::int64_t ux = dx, uy = -dy; // y up, folded into [0, 180)
        if (uy < 0 || (uy == 0 && ux < 0))
            ux = -ux, uy = -uy;
        // Among equally long pairs the smaller angle wins: for one pixel the diagonals (1, 1) and
        // (-1, 1) both have squared length 2, and 45 degrees is kept over 135.
        if (length > bestLength || (length == bestLength && ux * bestY - uy * bestX > 0)) {
            bestLength = length;
            bestX = ux;
            bestY = uy;
        }
    };
    double narrowestArea = 0, narrowestEdge = 0;
    // The farthest corner only moves forward as the edge advances, so far is carried over from
    // edge to edge and not searched anew.
    std::size_t far = 1;
    for (std::size_t e = 0; e < n; ++e) {
        const std::size_t next = after(e);
        std::int64_t farArea = cross(h[e], h[next], h[far]);
        std::size_t afterFar = after(far);
        std::int64_t afterFarArea = cross(h[e], h[next], h[afterFar]);
        while (afterFarArea > farArea) {
            far = afterFar;
            farArea = afterFarArea;
            afterFar = after(far);
            afterFarArea = cross(h[e], h[next], h[afterFar]);
        }
        consider(h[e], h[far]);
        consider(h[next], h[far]);
        // Equal areas mean that the opposite edge is parallel to this one, so both of its ends are
        // candidates.
        if (afterFarArea == farArea) {
            consider(h[e], h[afterFar]);
            consider(h[next], h[afterFar]);
        }
        const double area = double(farArea);
        const std::int64_t ex = h[next].x - h[e].x, ey = h[next].y - h[e].y;
        const double edge = double(ex * ex + ey * ey);
        // The width across an edge is area / sqrt(edge), with edge the squared length. Squaring
        // and multiplying crosswise compares two widths without a division or root; narrowestEdge
        // 0 marks that no edge has been taken yet.
        if (narrowestEdge == 0
            || area * area * narrowestEdge < narrowestArea * narrowestArea * edge) {
            narrowestArea = area;
            narrowestEdge = edge;
        }
    }
    return {std::sqrt(double(bestLength)), narrowestArea / std::sqrt(narrowestEdge),
        std::atan2(double(bestY), double(bestX)) * (180 / std::numbers::pi)};
}

} // namespace qel::test::reference
