#pragma once

#include "measurement/ParticleRun.h"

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

// Finds the Feret diameters of particles. The convex hull of a union of pixel squares has its
// vertices among the outer corners of each row's leftmost and rightmost run ends, so it is
// built from two points per corner row (Andrew's monotone chain down each side, over points
// that are already in row order: O(rows)); the rotating calipers then walk its antipodal
// vertex pairs once
// (O(hull vertices)): the longest pair is the maximum, and the smallest over hull edges of the
// farthest vertex's distance from the edge is the minimum width. All comparisons are exact
// integer arithmetic on corner coordinates. Holds its working buffers from one particle to
// the next; not thread-safe (one per thread).
class FeretCalipers {
public:
    // `runs`: the particle's runs, at least one, sorted by inRasterOrder.
    FeretDiameters measure(std::span<const ParticleRun> runs);

    struct Corner {
        std::int64_t x = 0;
        std::int64_t y = 0;
    };

private:
    void buildHull(std::span<const ParticleRun> runs);

    // Room for the right side of the hull, top to bottom, and then the left side bottom to
    // top: the hull, convex, every turn the same way, no three in a line (m_hullSize corners).
    std::vector<Corner> m_right;
    std::vector<Corner> m_left; // room for the left side
    std::size_t m_hullSize = 0;
};

} // namespace qel
