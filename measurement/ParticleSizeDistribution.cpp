/*
 * Turns measured particles into a size distribution: each ecd is scaled into a sample, which then
 * goes with the class layout to sizeDistribution.
 */
#include "measurement/ParticleSizeDistribution.h"

namespace qel {

ParticleDistributionSample particleDistributionSample(
    std::span<const ParticleMeasures> particles, const ParticleDistributionOptions& options)
{
    ParticleDistributionSample sample;
    sample.sizes.reserve(particles.size());
    // An ecd is a length, so the scale applies once, not squared.
    const double scale = options.micrometresPerPixel.value_or(1.0);
    for (const ParticleMeasures& particle : particles) {
        sample.sizes.push_back(particle.ecd * scale);
        // With a window, sizes[i] and weights[i] belong to the same particle; without one, weights
        // stays empty.
        if (const auto& window = options.edgeCorrectionWindow)
            sample.weights.push_back(edgeCorrectionWeight(
                window->width, window->height, particle.boxWidth, particle.boxHeight));
    }
    return sample;
}

SizeDistribution particleSizeDistribution(
    std::span<const ParticleMeasures> particles, const ParticleDistributionOptions& options)
{
    const ParticleDistributionSample sample = particleDistributionSample(particles, options);
    return sizeDistribution(sample.sizes, sample.weights, options.geometricClasses);
}

} // namespace qel
