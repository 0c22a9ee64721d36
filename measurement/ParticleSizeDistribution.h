#pragma once

#include "measurement/GeometricClasses.h"
#include "measurement/ParticleMeasures.h"
#include "measurement/SizeDistribution.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel {

struct ParticleDistributionOptions {
    // The scale; without it the sizes are in pixels.
    std::optional<double> micrometresPerPixel;
    // The analysed window (after clipping to the image), when the edge correction is asked
    // for: each particle is then weighted by edgeCorrectionWeight of its bounding box.
    struct Window {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    std::optional<Window> edgeCorrectionWindow;
    GeometricClassLayout geometricClasses;
};

// The sizes x = ecd (in micrometres with a scale, else in pixels) of measured particles and,
// with the edge correction, their weights: what their distribution is computed from, kept so
// that the particles of several images can be pooled into one distribution.
struct ParticleDistributionSample {
    std::vector<double> sizes;
    std::vector<double> weights; // empty: every weight 1
};
// Throws std::invalid_argument as particleSizeDistribution.
ParticleDistributionSample particleDistributionSample(
    std::span<const ParticleMeasures> particles, const ParticleDistributionOptions& options);

// The size distribution of measured particles with x = ecd (in micrometres with a scale,
// else in pixels); see sizeDistribution. Throws std::invalid_argument when the edge
// correction meets a particle as wide or as tall as the window.
SizeDistribution particleSizeDistribution(
    std::span<const ParticleMeasures> particles, const ParticleDistributionOptions& options);

} // namespace qel
