/*
 * Checks the statistics of particle sizes against results worked out by hand. A table of cases
 * covers the D-values, each case run in several orders of the particles. Separate tests cover
 * means and spans, weights, empty input and sizes of zero. D-values are compared exactly because
 * each is one of the given sizes, while means and spans are quotients and get a few units of
 * rounding. The edge correction weight and the note on small samples are tested on their own, at
 * their limits too.
 */
#include "measurement/SizeDistribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

namespace qel {
namespace {

using Sizes = std::vector<double>;

// D-values worked out by hand from the nearest-rank rule.
struct DValueCase {
    const char* name;
    Sizes sizes;
    // Either empty, which makes each particle count as 1, or one weight per size.
    Sizes weights;
    double numberD10, numberD50, numberD90;
    double volumeD10, volumeD50, volumeD90;
    friend void PrintTo(const DValueCase& row, std::ostream* os) { *os << row.name; }
};

class DValuesTest : public ::testing::TestWithParam<DValueCase> { };

TEST_P(DValuesTest, FollowTheNearestRank)
{
    const DValueCase& row = GetParam();
    Sizes sizes = row.sizes;
    Sizes weights = row.weights;
    // The order of the particles does not matter.
    for (unsigned seed : {0u, 1u, 2u}) {
        // Seed 0 keeps the order as listed; the other seeds shuffle it.
        if (seed > 0) {
            std::vector<std::size_t> order(sizes.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(seed));
            // Sizes and weights go through the same permutation, so each particle keeps its own
            // weight. Without weights w stays empty and must not be indexed.
            Sizes s, w;
            for (const std::size_t i : order) {
                s.push_back(row.sizes[i]);
                if (!row.weights.empty())
                    w.push_back(row.weights[i]);
            }
            sizes = s;
            weights = w;
        }
        const SizeDistribution d = sizeDistribution(sizes, weights, {});
        EXPECT_EQ(d.count, std::int64_t(sizes.size()));
        // The D-values are optional; an absent one is unequal to any number, so the comparison
        // fails without reading it.
        EXPECT_EQ(d.number.d10, row.numberD10);
        EXPECT_EQ(d.number.d50, row.numberD50);
        EXPECT_EQ(d.number.d90, row.numberD90);
        EXPECT_EQ(d.volume.d10, row.volumeD10);
        EXPECT_EQ(d.volume.d50, row.volumeD50);
        EXPECT_EQ(d.volume.d90, row.volumeD90);
    }
}

// The volume values of TwentyEqualSteps rest on cubes summing to 210^2 = 44100. The thresholds are
// 4410, 22050 and 39690. The cumulative sums are 4356 at 11 and 6084 at 12, 18496 at 16 and 23409
// at 17, 36100 at 19 and 44100 at 20, which gives 12, 17 and 20. The weight 1.125 in
// VolumeEquality is exact in binary, so its equality is really met.
INSTANTIATE_TEST_SUITE_P(Cases, DValuesTest,
    ::testing::Values(
        // Q0: 100 i >= 100, 500, 900 at i = 1, 5, 9 (each an equality). Q3: cubes summing to
        // 3025; cumulative 441 >= 302.5 at i = 6, 2025 >= 1512.5 at i = 9, 3025 at i = 10.
        DValueCase {"OneToTen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 1, 5, 9, 6, 9, 10},
        DValueCase {"SingleParticle", {3.5}, {}, 3.5, 3.5, 3.5, 3.5, 3.5, 3.5},
        // Q0: W = 1, 2.125: 100 >= 21.25, 100 < 106.25. Q3: S = 1, 1 + 9/8 * 8 = 10: 100 >= 100
        // at 1 (equal), 100 < 500.
        DValueCase {"VolumeEquality", {1, 2}, {1, 1.125}, 1, 2, 2, 1, 2, 2},
        // n = 20: 100 i >= 200 at i = 2 exactly, >= 1000 at 10, >= 1800 at 18.
        DValueCase {"TwentyEqualSteps",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {}, 2, 10, 18,
            12, 17, 20},
        // Weights 3 and 1: W = 3, 4: 300 >= 40, 200; 300 < 360, so D90 is the second. Volume:
        // 3 and 8, S = 3, 11: 300 >= 110; 300 < 550.
        DValueCase {"Weighted", {1, 2}, {3, 1}, 1, 1, 2, 1, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SizeDistributionTest, MeansAndSpansOfOneToTen)
{
    const SizeDistribution d = sizeDistribution(Sizes {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {});
    EXPECT_DOUBLE_EQ(*d.number.mean, 5.5);
    // The span is (D90 - D10) / D50, with the D-values of the OneToTen case.
    EXPECT_DOUBLE_EQ(*d.number.span, (9.0 - 1.0) / 5.0);
    EXPECT_DOUBLE_EQ(*d.volume.d43, 25333.0 / 3025.0); // sum of x^4 over sum of x^3
    EXPECT_DOUBLE_EQ(*d.volume.d32, 3025.0 / 385.0); // sum of x^3 over sum of x^2
    EXPECT_DOUBLE_EQ(*d.volume.span, (10.0 - 6.0) / 9.0);
}

TEST(SizeDistributionTest, WeightsEnterTheMeans)
{
    // A weight multiplies its particle's term in numerator and denominator alike: the number mean
    // is (3 * 1 + 1 * 2) / (3 + 1) = 5/4.
    const SizeDistribution d = sizeDistribution(Sizes {1, 2}, Sizes {3, 1}, {});
    EXPECT_DOUBLE_EQ(*d.number.mean, 5.0 / 4.0);
    EXPECT_DOUBLE_EQ(*d.volume.d43, (3.0 + 16.0) / (3.0 + 8.0));
    EXPECT_DOUBLE_EQ(*d.volume.d32, (3.0 + 8.0) / (3.0 + 4.0));
}

TEST(SizeDistributionTest, NoParticleHasNoStatistics)
{
    const SizeDistribution d = sizeDistribution(Sizes {}, {}, {});
    EXPECT_EQ(d.count, 0);
    // Absent is not the same as 0, which is a valid D-value for particles of size 0.
    for (const auto& value :
        {d.number.d10, d.number.d50, d.number.d90, d.number.mean, d.number.span, d.volume.d10,
            d.volume.d50, d.volume.d90, d.volume.d43, d.volume.d32, d.volume.span})
        EXPECT_FALSE(value.has_value());
    EXPECT_TRUE(d.geometricClasses.classes.empty());
}

TEST(SizeDistributionTest, ZeroSizesHaveNoVolumeStatistics)
{
    // Two particles are counted, so the number D50 exists, but the cubes sum to 0 and leave
    // nothing to take volume shares of.
    const SizeDistribution d = sizeDistribution(Sizes {0, 0}, {}, {});
    EXPECT_EQ(d.number.d50, 0.0);
    EXPECT_FALSE(d.number.span.has_value()); // D50 is 0
    EXPECT_FALSE(d.volume.d50.has_value());
    EXPECT_FALSE(d.volume.d43.has_value());
}

TEST(EdgeCorrectionTest, IsTheWindowOverTheRoomLeftForTheBox)
{
    // A 10 by 5 box in a 100 by 50 window leaves 90 by 45 for its position, so the weight is 5000
    // / 4050, about 1.23.
    EXPECT_DOUBLE_EQ(edgeCorrectionWeight(100, 50, 10, 5), 5000.0 / (90.0 * 45.0));
    EXPECT_DOUBLE_EQ(edgeCorrectionWeight(512, 480, 1, 1), 512.0 * 480.0 / (511.0 * 479.0));
    // A box as wide or as high as the window leaves no room and would divide by 0; a box of width
    // 0 is refused as well.
    EXPECT_THROW(edgeCorrectionWeight(100, 50, 100, 5), std::invalid_argument);
    EXPECT_THROW(edgeCorrectionWeight(100, 50, 10, 50), std::invalid_argument);
    EXPECT_THROW(edgeCorrectionWeight(100, 50, 0, 5), std::invalid_argument);
}

TEST(SampleSizeNoteTest, GoesWithFewerThan61000Particles)
{
    EXPECT_EQ(sampleSizeNote(0), sampleSizeNoteText);
    // 60999 and 61000 sit on both sides of the limit: the note is given below it and absent from
    // 61000 on.
    EXPECT_EQ(sampleSizeNote(60999), sampleSizeNoteText);
    EXPECT_FALSE(sampleSizeNote(61000).has_value());
    EXPECT_EQ(sampleSizeNoteText,
        "fewer than 61,000 particles: ISO 13322-1:2004, Annex A, estimates about 61,000 for a "
        "reliable D90 of a log-normal distribution with geometric standard deviation 1.6");
}

} // namespace
} // namespace qel
