#pragma once

// The per-particle measures computed the slow way, straight from their definitions on a set of
// pixels, to check the fast computation from runs against.

#include "tests/measurement/PixelMask.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace qel::test {

// Every corner of every pixel square, once.
inline std::vector<std::pair<std::int64_t, std::int64_t>> cornersOf(const PixelMask& mask)
{
    std::set<std::pair<std::int64_t, std::int64_t>> corners;
    for (const auto& [y, x] : mask.yx)
        for (int cy = 0; cy <= 1; ++cy)
            for (int cx = 0; cx <= 1; ++cx)
                corners.insert({x + cx, y + cy});
    return {corners.begin(), corners.end()};
}

struct SlowFeret {
    double maximum = 0;
    double angle = 0; // of the longest pair, the smallest among equally long ones
};

// Every pair of corners.
inline SlowFeret slowFeretMaximum(const PixelMask& mask)
{
    const auto corners = cornersOf(mask);
    std::int64_t best = -1;
    double bestAngle = 0;
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (std::size_t j = i + 1; j < corners.size(); ++j) {
            const std::int64_t dx = corners[j].first - corners[i].first;
            const std::int64_t dy = corners[j].second - corners[i].second;
            const std::int64_t length = dx * dx + dy * dy;
            double angle = std::atan2(-double(dy), double(dx)) * 180 / std::numbers::pi;
            angle = std::fmod(angle + 360, 180);
            if (length > best || (length == best && angle < bestAngle - 1e-9)) {
                best = length;
                bestAngle = angle;
            }
        }
    return {std::sqrt(double(best)), bestAngle};
}

// The width of the corners across each direction in steps of `stepDegrees`, at its smallest.
inline double sampledMinimumWidth(const PixelMask& mask, double stepDegrees)
{
    const auto corners = cornersOf(mask);
    double smallest = std::numeric_limits<double>::infinity();
    for (double degrees = 0; degrees < 180; degrees += stepDegrees) {
        const double c = std::cos(degrees * std::numbers::pi / 180);
        const double s = std::sin(degrees * std::numbers::pi / 180);
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const auto& [x, y] : corners) {
            const double p = double(x) * c + double(y) * s;
            low = std::min(low, p);
            high = std::max(high, p);
        }
        smallest = std::min(smallest, high - low);
    }
    return smallest;
}

// pi/8 * (N0 + N90 + (N45 + N135) / sqrt(2)), Nd counting the neighbouring pixel pairs along
// direction d of which exactly one is in the mask, over the bounding box grown by one pixel.
inline double slowCroftonPerimeter(const PixelMask& mask)
{
    const std::int64_t directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    double crossings[4] = {0, 0, 0, 0};
    for (std::int64_t y = mask.top() - 2; y <= mask.bottom() + 2; ++y)
        for (std::int64_t x = mask.left() - 2; x <= mask.right() + 2; ++x)
            for (int d = 0; d < 4; ++d)
                if (mask.has(x, y) != mask.has(x + directions[d][0], y + directions[d][1]))
                    crossings[d] += 1;
    return std::numbers::pi / 8
        * (crossings[0] + crossings[1] + (crossings[2] + crossings[3]) / std::sqrt(2.0));
}

// The mask with every background pixel filled that a 4-connected flood from outside its
// bounding box does not reach.
inline PixelMask slowFilled(const PixelMask& mask)
{
    const std::int64_t x0 = mask.left() - 1, x1 = mask.right() + 1;
    const std::int64_t y0 = mask.top() - 1, y1 = mask.bottom() + 1;
    std::set<std::pair<std::int64_t, std::int64_t>> reached;
    std::deque<std::pair<std::int64_t, std::int64_t>> queue {{x0, y0}};
    reached.insert({x0, y0});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const std::int64_t steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
            const std::int64_t nx = x + step[0], ny = y + step[1];
            if (nx < x0 || nx > x1 || ny < y0 || ny > y1 || mask.has(nx, ny)
                || reached.count({nx, ny}))
                continue;
            reached.insert({nx, ny});
            queue.push_back({nx, ny});
        }
    }
    PixelMask filled;
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x)
            if (!reached.count({x, y}))
                filled.add(x, y);
    return filled;
}

} // namespace qel::test
