// The tuned size distribution against its first, plainer implementation, bit for bit: however
// the sizes are sorted and walked, every D-value, mean, span, class count and volume share must
// be the double it was.

#include "measurement/SizeDistribution.h"

#include "tests/measurement/ReferenceDistribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qel {
namespace {

using Sizes = std::vector<double>;

// The equivalent circle diameter of a whole number of pixels, as the measures give it: equal
// areas make equal sizes, and the sizes of large areas lie close together.
double ecdOf(std::int64_t area)
{
    return std::sqrt(4 * double(area) / std::numbers::pi);
}

Sizes shuffled(Sizes sizes, unsigned seed)
{
    std::shuffle(sizes.begin(), sizes.end(), std::mt19937(seed));
    return sizes;
}

Sizes logNormalAreas(std::size_t count, double median, double spread, unsigned seed)
{
    std::mt19937 random(seed);
    std::lognormal_distribution<double> area(std::log(median), spread);
    Sizes sizes(count);
    for (double& x : sizes)
        x = ecdOf(std::max<std::int64_t>(1, std::llround(area(random))));
    return sizes;
}

// The default edges and the doubles just below them, each twice.
Sizes onTheEdges()
{
    Sizes sizes;
    for (const double edge : {1.0, 1.41421356237, 2.0, 2.82842712475, 4.0, 5.65685424949, 8.0})
        for (int copy = 0; copy < 2; ++copy) {
            sizes.push_back(edge);
            sizes.push_back(std::nextafter(edge, 0.0));
        }
    return shuffled(sizes, 7);
}

// A size whose fourth power (65536) or whose square (2^32) is 2^64 first, then ones: a long
// double sum that adds the ones after it loses each of them, one that adds them first keeps
// them all, and D[4,3] or D[3,2] shows the difference. Only the sample's own order gives the
// reference's sums.
Sizes hugeBeforeOnes(double huge)
{
    Sizes sizes(100000, 1.0);
    sizes.front() = huge;
    return sizes;
}

// Many different sizes within a billionth of each other and one far above: the sort's buckets
// cannot tell the close ones apart.
Sizes crowded()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> near(1, 1 + 1e-9);
    Sizes sizes(5000);
    for (double& x : sizes)
        x = near(random);
    sizes[2500] = 1e6;
    return sizes;
}

Sizes logUniform(std::size_t count, double lowest, double highest, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> exponent(std::log(lowest), std::log(highest));
    Sizes sizes(count);
    for (double& x : sizes)
        x = std::exp(exponent(random));
    return sizes;
}

struct SampleCase {
    const char* name;
    std::function<Sizes()> sizes;
    friend void PrintTo(const SampleCase& row, std::ostream* os) { *os << row.name; }
};

void expectSameBits(
    std::optional<double> tuned, std::optional<double> reference, const std::string& what)
{
    ASSERT_EQ(tuned.has_value(), reference.has_value()) << what;
    if (tuned) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*tuned), std::bit_cast<std::uint64_t>(*reference))
            << what << ": " << *tuned << " against " << *reference;
    }
}

void expectSameDistribution(const SizeDistribution& tuned, const SizeDistribution& reference)
{
    EXPECT_EQ(tuned.count, reference.count);
    expectSameBits(tuned.number.d10, reference.number.d10, "number D10");
    expectSameBits(tuned.number.d50, reference.number.d50, "number D50");
    expectSameBits(tuned.number.d90, reference.number.d90, "number D90");
    expectSameBits(tuned.number.mean, reference.number.mean, "number mean");
    expectSameBits(tuned.number.span, reference.number.span, "number span");
    expectSameBits(tuned.volume.d10, reference.volume.d10, "volume D10");
    expectSameBits(tuned.volume.d50, reference.volume.d50, "volume D50");
    expectSameBits(tuned.volume.d90, reference.volume.d90, "volume D90");
    expectSameBits(tuned.volume.d43, reference.volume.d43, "D[4,3]");
    expectSameBits(tuned.volume.d32, reference.volume.d32, "D[3,2]");
    expectSameBits(tuned.volume.span, reference.volume.span, "volume span");

    const GeometricClassCounts& t = tuned.geometricClasses;
    const GeometricClassCounts& r = reference.geometricClasses;
    EXPECT_EQ(t.belowFirstEdge, r.belowFirstEdge);
    EXPECT_EQ(t.aboveLastEdge, r.aboveLastEdge);
    ASSERT_EQ(t.classes.size(), r.classes.size());
    for (std::size_t k = 0; k < t.classes.size(); ++k) {
        const std::string what = "class " + std::to_string(k);
        expectSameBits(t.classes[k].lower, r.classes[k].lower, what + " lower");
        expectSameBits(t.classes[k].upper, r.classes[k].upper, what + " upper");
        EXPECT_EQ(t.classes[k].count, r.classes[k].count) << what;
        expectSameBits(t.classes[k].volumeShare, r.classes[k].volumeShare, what + " share");
    }
}

class DistributionMatchesReferenceTest : public ::testing::TestWithParam<SampleCase> { };

TEST_P(DistributionMatchesReferenceTest, BitForBit)
{
    const Sizes sizes = GetParam().sizes();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> weight(1, 3);
    Sizes weights(sizes.size());
    for (double& w : weights)
        w = weight(random);
    // The default classes, chosen ones that end below the largest sizes, and fine ones.
    for (const GeometricClassLayout& layout : {GeometricClassLayout {},
             GeometricClassLayout {2, 1, 16}, GeometricClassLayout {1.01, 0.5, 1e3}}) {
        SCOPED_TRACE("ratio " + std::to_string(layout.ratio));
        {
            SCOPED_TRACE("every weight 1");
            expectSameDistribution(sizeDistribution(sizes, {}, layout),
                test::reference::sizeDistribution(sizes, {}, layout));
        }
        {
            SCOPED_TRACE("weighted");
            expectSameDistribution(sizeDistribution(sizes, weights, layout),
                test::reference::sizeDistribution(sizes, weights, layout));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, DistributionMatchesReferenceTest,
    ::testing::Values(SampleCase {"None", [] { return Sizes {}; }},
        SampleCase {"One", [] { return Sizes {3.5}; }},
        SampleCase {"TwoEqual",
            [] {
                return Sizes {2, 2};
            }},
        SampleCase {"AllEqual", [] { return Sizes(1000, 1.7); }},
        SampleCase {"OnTheEdges", onTheEdges},
        SampleCase {"AllBelowTheFirstEdge",
            [] {
                return Sizes {0.2, 0.5, 0.99999};
            }},
        SampleCase {"ZerosAndOne",
            [] {
                return Sizes {0, 0, 0, 1, 0};
            }},
        SampleCase {"OnlyZeros",
            [] {
                return Sizes {0, 0};
            }},
        SampleCase {"FourthPowerBeforeOnes", [] { return hugeBeforeOnes(65536); }},
        SampleCase {"SquareBeforeOnes", [] { return hugeBeforeOnes(4294967296); }},
        SampleCase {"Crowded", crowded},
        // Around the strides in which the running volume is kept.
        SampleCase {"Sizes63", [] { return logNormalAreas(63, 50, 1.2, 1); }},
        SampleCase {"Sizes64", [] { return logNormalAreas(64, 50, 1.2, 2); }},
        SampleCase {"Sizes65", [] { return logNormalAreas(65, 50, 1.2, 3); }},
        SampleCase {"Sizes129", [] { return logNormalAreas(129, 50, 1.2, 4); }},
        SampleCase {"ParticlesOfAnImage", [] { return logNormalAreas(6000, 40, 1.5, 5); }},
        SampleCase {"NoiseSpecks", [] { return logNormalAreas(60000, 2, 0.8, 6); }},
        SampleCase {"WideRange", [] { return logUniform(3000, 1e-300, 1e300, 8); }},
        SampleCase {"HugeSizes", [] { return logUniform(3000, 1e200, 1e250, 9); }},
        SampleCase {"Smooth", [] { return logUniform(20000, 0.5, 500, 10); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
