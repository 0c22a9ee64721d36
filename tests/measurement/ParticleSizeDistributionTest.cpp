/*
 * Checks the number distribution of particle sizes on two hand-made particles: first with plain
 * counts in pixels and micrometres, then with weights that correct for particles lost at the image
 * edge. The results are small enough to work out by hand.
 */
#include "measurement/ParticleSizeDistribution.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qel {
namespace {

// Only the diameter and the box are set, as the tests need no more. The large box is 6 by 5, so
// that swapping width and height would change its weight.
std::vector<ParticleMeasures> twoParticles()
{
    ParticleMeasures small;
    small.ecd = 2;
    small.boxWidth = 2;
    small.boxHeight = 2;
    ParticleMeasures large;
    large.ecd = 6;
    large.boxWidth = 6;
    large.boxHeight = 5;
    return {small, large};
}

TEST(ParticleSizeDistributionTest, SizesAreTheEcdInTheUnitsOfTheScale)
{
    const auto particles = twoParticles();
    const SizeDistribution px = particleSizeDistribution(particles, {});
    EXPECT_EQ(px.number.mean, 4.0);
    ParticleDistributionOptions scaled;
    // The sizes become 1 and 3, so the mean is 2 and the 90 % point falls on the larger.
    scaled.micrometresPerPixel = 0.5;
    const SizeDistribution um = particleSizeDistribution(particles, scaled);
    EXPECT_EQ(um.number.mean, 2.0);
    EXPECT_EQ(um.number.d90, 3.0);
    EXPECT_EQ(um.count, 2);
}

TEST(ParticleSizeDistributionTest, EdgeCorrectionWeighsByTheBoundingBox)
{
    const auto particles = twoParticles();
    // Window 12 x 10: weights 120 / (10 * 8) = 1.5 and 120 / (6 * 5) = 4.
    ParticleDistributionOptions corrected;
    corrected.edgeCorrectionWindow = {{12, 10}};
    const SizeDistribution d = particleSizeDistribution(particles, corrected);
    // The weighted mean is 27 / 5.5, about 4.91, against 4 without weights.
    EXPECT_DOUBLE_EQ(*d.number.mean, (1.5 * 2 + 4 * 6) / 5.5);
    // W = 1.5, 5.5: 100 * 1.5 = 150 < 50 * 5.5 = 275, so the median is the large one.
    EXPECT_EQ(d.number.d50, 6.0);
    // With equal weights W = 1, 2: 100 * 1 reaches 50 * 2, so the median is already the small one.
    EXPECT_EQ(particleSizeDistribution(particles, {}).number.d50, 2.0);
    // The window leaves 6 - 6 = 0 positions across for the large particle, so its weight would
    // divide by zero.
    corrected.edgeCorrectionWindow = {{6, 10}}; // as wide as the large particle
    EXPECT_THROW(particleSizeDistribution(particles, corrected), std::invalid_argument);
}

} // namespace
} // namespace qel
