#pragma once

// Particles drawn as sets of pixels, for the tests of the per-particle measures: the fixtures,
// and the conversion to the runs that the measures read.

#include "measurement/ParticleRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

// A set of pixels (x, y), kept sorted by row and then column.
struct PixelMask {
    std::set<std::pair<std::int64_t, std::int64_t>> yx; // (y, x) for raster order

    void add(std::int64_t x, std::int64_t y) { yx.insert({y, x}); }
    bool has(std::int64_t x, std::int64_t y) const { return yx.count({y, x}) != 0; }
    std::int64_t left() const
    {
        std::int64_t v = yx.begin()->second;
        for (const auto& [y, x] : yx)
            v = std::min(v, x);
        return v;
    }
    std::int64_t right() const
    {
        std::int64_t v = yx.begin()->second;
        for (const auto& [y, x] : yx)
            v = std::max(v, x);
        return v;
    }
    std::int64_t top() const { return yx.begin()->first; }
    std::int64_t bottom() const { return yx.rbegin()->first; }

    PixelMask shifted(std::int64_t dx, std::int64_t dy) const
    {
        PixelMask moved;
        for (const auto& [y, x] : yx)
            moved.add(x + dx, y + dy);
        return moved;
    }
};

// The rows of a picture, '#' for a pixel of the particle, with its top left pixel at (0, 0).
inline PixelMask maskFromRows(const std::vector<std::string>& rows)
{
    PixelMask mask;
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                mask.add(std::int64_t(x), std::int64_t(y));
    return mask;
}

// The maximal horizontal runs of a mask, in raster order.
inline std::vector<ParticleRun> runsOf(const PixelMask& mask)
{
    std::vector<ParticleRun> runs;
    for (const auto& [y, x] : mask.yx) {
        if (!runs.empty() && runs.back().y == y && runs.back().x1 == x)
            ++runs.back().x1;
        else
            runs.push_back({std::int32_t(y), std::int32_t(x), std::int32_t(x + 1)});
    }
    return runs;
}

// The pixels whose centres lie within `radius` of (cx, cy) (centres at integer coordinates).
inline PixelMask disc(double cx, double cy, double radius, double holeRadius = -1)
{
    PixelMask mask;
    const auto reach = std::int64_t(std::ceil(radius)) + 1;
    for (std::int64_t y = std::int64_t(cy) - reach; y <= std::int64_t(cy) + reach; ++y)
        for (std::int64_t x = std::int64_t(cx) - reach; x <= std::int64_t(cx) + reach; ++x) {
            const double d = std::hypot(double(x) - cx, double(y) - cy);
            if (d <= radius && d > holeRadius)
                mask.add(x, y);
        }
    return mask;
}

// A line of `length` pixels from (0, 0) stepping by (dx, dy) in {-1, 0, 1}.
inline PixelMask line(int length, int dx, int dy)
{
    PixelMask mask;
    for (int i = 0; i < length; ++i)
        mask.add(std::int64_t(i) * dx, std::int64_t(i) * dy);
    return mask;
}

// The pixels of a Bresenham-like line from (0, 0) to (x, y): one pixel per step along the
// longer axis, the nearest along the other. 8-connected.
inline PixelMask lineTo(int x, int y)
{
    PixelMask mask;
    const int steps = std::max(std::abs(x), std::abs(y));
    for (int i = 0; i <= steps; ++i)
        mask.add(std::int64_t(std::lround(double(x) * i / steps)),
            std::int64_t(std::lround(double(y) * i / steps)));
    return mask;
}

// A random walk of 8-neighbour steps: 8-connected, often with holes and bays.
inline PixelMask randomWalk(unsigned seed, int steps)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-1, 1);
    PixelMask mask;
    std::int64_t x = 0, y = 0;
    mask.add(x, y);
    for (int i = 0; i < steps; ++i) {
        x += step(random);
        y += step(random);
        mask.add(x, y);
    }
    return mask;
}

// The squares of one colour of a chessboard: 8-connected, every inner white square a hole.
inline PixelMask chessboard(int size)
{
    PixelMask mask;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x + y) % 2 == 0)
                mask.add(x, y);
    return mask;
}

} // namespace qel::test
