#pragma once

// Two-level test images for the blob analyser tests: drawn from text or made from a seed.

#include "imaging/core/image/ImageData.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qel::test::testimages {

// '#' is white (1), anything else black; all rows as wide as the first.
inline ImageData fromText(const std::vector<std::string>& rows)
{
    ImageData image(rows.empty() ? 0 : std::int32_t(rows[0].size()), std::int32_t(rows.size()), 1);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            image.setBit(std::int32_t(x), std::int32_t(y), rows[y][x] == '#');
    return image;
}

// Each pixel white with the given probability.
inline ImageData randomNoise(int width, int height, double whiteShare, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::bernoulli_distribution white(whiteShare);
    ImageData image(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setBit(x, y, white(random));
    return image;
}

// White discs of random radius on black, some overlapping: particle-like shapes with holes
// between touching discs.
inline ImageData randomDiscs(int width, int height, int discCount, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cx(0, width - 1), cy(0, height - 1), radius(0, 9);
    ImageData image(width, height, 1);
    for (int i = 0; i < discCount; ++i) {
        const int x0 = cx(random), y0 = cy(random), r = radius(random);
        for (int y = y0 - r; y <= y0 + r; ++y)
            for (int x = x0 - r; x <= x0 + r; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height
                    && (x - x0) * (x - x0) + (y - y0) * (y - y0) <= r * r)
                    image.setBit(x, y, true);
    }
    return image;
}

} // namespace qel::test::testimages
