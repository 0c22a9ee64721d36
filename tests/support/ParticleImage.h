#pragma once

// Grey images with particles whose areas, boxes and centroids are known exactly, for the
// end-to-end tests and the benchmark. Header only, so every test folder can use it.

#include "imaging/core/image/ImageData.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace qel::test {

// A particle of `area` pixels: full rows of `width` pixels from (left, top) down, then the
// rest of the area left-aligned in one more row. One 8-connected piece.
struct DrawnParticle {
    int left = 0;
    int top = 0;
    int width = 1;
    int area = 1;

    int fullRows() const { return area / width; }
    int rest() const { return area % width; }
    int right() const { return left + (fullRows() > 0 ? width : rest()) - 1; }
    int bottom() const { return top + fullRows() + (rest() > 0 ? 1 : 0) - 1; }
    double centroidX() const
    {
        const double full = double(fullRows()) * (width * double(left) + width * (width - 1) / 2.0);
        const double partial = rest() * double(left) + rest() * (rest() - 1) / 2.0;
        return (full + partial) / area;
    }
    double centroidY() const
    {
        double sum = 0;
        for (int row = 0; row < fullRows(); ++row)
            sum += double(width) * (top + row);
        sum += double(rest()) * (top + fullRows());
        return sum / area;
    }
    // Whether pixel (x, y) belongs to the particle.
    bool covers(int x, int y) const
    {
        const int row = y - top;
        if (row < 0 || x < left)
            return false;
        if (row < fullRows())
            return x < left + width;
        return row == fullRows() && x < left + rest();
    }
};

inline constexpr std::uint8_t lightBackground = 220;
inline constexpr std::uint8_t darkParticle = 30;

// An 8-bit grey image of light background with the particles drawn dark.
inline ImageData greyImageWith(int width, int height, std::span<const DrawnParticle> particles)
{
    ImageData image(width, height, 8, 0);
    for (int y = 0; y < height; ++y)
        std::fill(image.row(y), image.row(y) + width, lightBackground);
    for (const DrawnParticle& particle : particles)
        for (int y = particle.top; y <= particle.bottom(); ++y)
            for (int x = particle.left; x <= particle.left + particle.width - 1; ++x)
                if (particle.covers(x, y))
                    image.row(y)[x] = darkParticle;
    return image;
}

// The areas as near-square particles on a grid of square cells, row by row, each particle at
// the top left of its cell with at least two background pixels to the next one. In the
// raster scan they are met in the order of the areas.
inline std::vector<DrawnParticle> particlesOnGrid(
    int imageWidth, int cell, std::span<const int> areas)
{
    std::vector<DrawnParticle> particles;
    const int perRow = (imageWidth - 2) / cell;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        DrawnParticle particle;
        particle.area = areas[i];
        particle.width = int(std::ceil(std::sqrt(double(areas[i]))));
        particle.left = 2 + int(i % std::size_t(perRow)) * cell;
        particle.top = 2 + int(i / std::size_t(perRow)) * cell;
        if (particle.width + 2 > cell || particle.bottom() - particle.top + 3 > cell)
            throw std::invalid_argument("particle does not fit its cell");
        particles.push_back(particle);
    }
    return particles;
}

} // namespace qel::test
