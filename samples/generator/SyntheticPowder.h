#pragma once

#include "imaging/core/image/ImageData.h"

#include <cstdint>

namespace qel::samples {

// What a synthetic powder image looks like. Levels are grey values (0..255) before the
// illumination is applied.
struct PowderRecipe {
    std::int32_t width = 512;
    std::int32_t height = 480;
    double background = 215; // the substrate
    double particleLevel = 60; // the particles' own level (darker or lighter than background)
    double shading = 0.15; // how much a particle's middle departs from its rim (relative)
    // Uneven illumination: a linear tilt across the image and a fall-off towards the corners,
    // both relative to the level in the middle.
    double tiltX = 0.10;
    double tiltY = -0.05;
    double vignetting = 0.12;
    // Particle sizes: radii in pixels, log-normally spread around the median, plus a share of
    // coarse particles around coarseRadius.
    double medianRadius = 5;
    double radiusSpread = 0.45; // sigma of the natural logarithm
    double coarseShare = 0.08;
    double coarseRadius = 16;
    double irregularity = 0.10; // amplitude of the outline's low harmonics (relative)
    int singles = 110; // separate particles to place
    int clusters = 12; // touching groups of 2 to 6 particles
    double edgeWidth = 1.6; // the soft edge (defocus), pixels
    double readNoise = 3.0; // sensor noise, grey levels (sigma)
    double shotNoise = 0.06; // signal-dependent noise: variance per grey level
    std::uint32_t seed = 1;
};

// Renders the recipe as an 8-bit grey image. The same recipe gives the same pixels: the random
// numbers come from std::mt19937 and are shaped by our own code rather than by the standard
// library's distributions, whose output differs between implementations (the maths library
// may still round a last bit differently on another platform).
ImageData renderPowder(const PowderRecipe& recipe);

} // namespace qel::samples
