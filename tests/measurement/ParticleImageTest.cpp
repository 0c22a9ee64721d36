/*
 * Draws particles of nine areas into a grey image, then scans the pixels around each one and
 * compares the count, the box and the mean position with what the DrawnParticle reports about
 * itself.
 */
#include "tests/support/ParticleImage.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

// The end-to-end expectations rest on these figures, so they are counted from the pixels.
TEST(ParticleImage, AreasBoxesAndCentroidsMatchThePixels)
{
    const std::vector<int> areas {1, 2, 4, 5, 19, 20, 150, 299, 300};
    const auto particles = particlesOnGrid(200, 22, areas);
    const ImageData image = greyImageWith(200, 60, particles);
    for (const DrawnParticle& particle : particles) {
        int area = 0;
        double sumX = 0, sumY = 0;
        // The limits start beyond the reach of the image's coordinates, so the first dark pixel
        // sets all four.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        // The scan starts one pixel before the box and ends 20 past its corner, so stray dark
        // pixels beside the particle would change the figures. Rows and columns are indexed
        // directly, so the particle must lie at least one pixel from the image's left and top
        // edges.
        for (int y = particle.top - 1; y <= particle.top + 20; ++y)
            for (int x = particle.left - 1; x <= particle.left + 20; ++x)
                if (image.row(y)[x] == darkParticle) {
                    ++area;
                    sumX += x;
                    sumY += y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_EQ(area, particle.area);
        EXPECT_EQ(left, particle.left);
        EXPECT_EQ(top, particle.top);
        EXPECT_EQ(right, particle.right()) << particle.area;
        EXPECT_EQ(bottom, particle.bottom()) << particle.area;
        EXPECT_DOUBLE_EQ(sumX / area, particle.centroidX()) << particle.area;
        EXPECT_DOUBLE_EQ(sumY / area, particle.centroidY()) << particle.area;
    }
}

} // namespace
} // namespace qel::test
