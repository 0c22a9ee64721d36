#include "measurement/ParticleSizeDistribution.h"

#include <vector>

namespace qel {

SizeDistribution particleSizeDistribution(
    std::span<const ParticleMeasures> particles, const ParticleDistributionOptions& options)
{
    std::vector<double> sizes;
    std::vector<double> weights;
    sizes.reserve(particles.size());
    const double scale = options.micrometresPerPixel.value_or(1.0);
    for (const ParticleMeasures& particle : particles) {
        sizes.push_back(particle.ecd * scale);
        if (const auto& window = options.edgeCorrectionWindow)
            weights.push_back(edgeCorrectionWeight(
                window->width, window->height, particle.boxWidth, particle.boxHeight));
    }
    return sizeDistribution(sizes, weights, options.geometricClasses);
}

} // namespace qel
