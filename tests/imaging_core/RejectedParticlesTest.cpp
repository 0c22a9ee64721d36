// The rejected particles by reason, found again with the limits widened, on a fixture with one
// particle of each kind, and checked against the analyser's own counts.
#include "BlobTestImages.h"

#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/RejectedParticles.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

// Window columns 1..12, rows 1..6; white particles. Kept: the 2 x 2 square. Below the minimum
// area 2: the single pixel at (5, 2), and the single pixel on the window's lower edge at
// (5, 6), since the area is the first reason. Above the maximum 6: the 3 x 3 block. Touching:
// the 2 x 2 square on the right edge. The pixel at (0, 0) lies outside the window.
MemoryImage fixture()
{
    return MemoryImage(testimages::fromText({
        "#.............",
        "..............",
        "..##.#.###....",
        "..##...###.##.",
        ".......###.##.",
        "..............",
        ".....#........",
        "..............",
    }));
}

ParticleSettings fixtureSettings()
{
    ParticleSettings settings;
    settings.windowTouch = 1;
    settings.objectColor = 1;
    settings.minArea = 2;
    settings.maxArea = 6;
    settings.window.X1(1);
    settings.window.Y1(1);
    settings.window.X2(12);
    settings.window.Y2(6);
    return settings;
}

std::vector<std::pair<int, int>> seedsOf(const QelBlobResults& results)
{
    std::vector<std::pair<int, int>> seeds;
    for (std::int32_t index = 0; index < results.Count(); ++index) {
        const BlobResult& particle = results.Item(index);
        seeds.emplace_back(particle.left, particle.top);
        EXPECT_EQ(
            std::int64_t(results.runsOf(particle).size()), particle.bottom - particle.top + 1);
    }
    return seeds;
}

TEST(RejectedParticles, EachParticleHasItsReason)
{
    MemoryImage image = fixture();
    const auto rejected = findRejectedParticles(image, fixtureSettings());
    ASSERT_TRUE(rejected);
    using Seeds = std::vector<std::pair<int, int>>;
    EXPECT_EQ(seedsOf(rejected->belowMinimum), (Seeds {{5, 2}, {5, 6}}));
    EXPECT_EQ(seedsOf(rejected->aboveMaximum), (Seeds {{7, 2}}));
    EXPECT_EQ(seedsOf(rejected->touching), (Seeds {{11, 3}}));
}

// The analyser with the operator's settings keeps the one square and counts the same rejections.
TEST(RejectedParticles, AgreeWithTheAnalysersCounts)
{
    MemoryImage image = fixture();
    const ParticleSettings settings = fixtureSettings();
    BlobAnalyser analyser;
    analyser.WindowTouch(settings.windowTouch);
    analyser.ObjectColor(settings.objectColor);
    analyser.MinArea(settings.minArea);
    analyser.MaxArea(settings.maxArea);
    analyser.SetWindow(settings.window);
    std::int32_t count = 0;
    analyser.Execute(image, count);
    EXPECT_EQ(count, 1);
    const auto rejected = findRejectedParticles(image, settings);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(analyser.rejected().belowMinimum, rejected->belowMinimum.Count());
    EXPECT_EQ(analyser.rejected().aboveMaximum, rejected->aboveMaximum.Count());
    EXPECT_EQ(analyser.rejected().touching, rejected->touching.Count());
}

TEST(RejectedParticles, WithoutWindowTouchNoneTouches)
{
    MemoryImage image = fixture();
    ParticleSettings settings = fixtureSettings();
    settings.windowTouch = 0;
    const auto rejected = findRejectedParticles(image, settings);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->touching.Count(), 0);
    EXPECT_EQ(rejected->belowMinimum.Count(), 2);
}

TEST(RejectedParticles, AGreyImageGivesNone)
{
    MemoryImage grey(ImageData(8, 8, 8, 0));
    EXPECT_FALSE(findRejectedParticles(grey, fixtureSettings()));
}

} // namespace
} // namespace qel::test
