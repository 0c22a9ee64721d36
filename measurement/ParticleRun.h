#pragma once

#include <cstdint>

namespace qel {

// A horizontal run of a particle's pixels in image pixel coordinates: row y, columns x0 up to
// but not including x1 (x0 < x1). Pixel (c, r) is the unit square [c, c + 1] x [r, r + 1] for
// the measures; a shift of the whole particle by half a pixel changes none of them.
//
// The measures expect the coordinates of one particle to stay within +-2^30, so that every
// product of two coordinate differences fits a signed 64-bit integer.
struct ParticleRun {
    std::int32_t y = 0;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    friend bool operator==(const ParticleRun&, const ParticleRun&) = default;
};

// Row by row from the top, left to right within a row: the order the measures work in.
inline bool inRasterOrder(const ParticleRun& a, const ParticleRun& b)
{
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
}

} // namespace qel
