// Otsu's threshold against known histograms and against the paper's own formula.
#include "sizewindow/OtsuThreshold.h"

#include <gtest/gtest.h>

#include <random>

namespace qel {
namespace {

// Checks otsuThreshold in two ways: against small histograms whose best split can be worked out by
// hand, and against a separate floating-point search over 200 generated histograms. The hand-made
// cases go through histogramOf into a parameterised test, which also checks the value for the
// threshold box. The generated ones go through otsuByProbabilities, which needs at least one
// counted pixel. The last test covers the step before these, counting an image's grey levels.
GreyHistogram histogramOf(std::initializer_list<std::pair<int, std::uint64_t>> counts)
{
    GreyHistogram histogram {};
    for (const auto& [level, count] : counts)
        histogram[std::size_t(level)] = count;
    return histogram;
}

struct KnownCase {
    const char* name;
    GreyHistogram histogram;
    // The last level of the dark class, so a split at 50 puts level 50 itself on the dark side.
    int otsu;
    // One above the Otsu level, except that 255 stays 255: 20 gives 21, but 255 has no higher
    // level to go to.
    int box;
};

void PrintTo(const KnownCase& c, std::ostream* out)
{
    *out << c.name;
}

class OtsuKnown : public ::testing::TestWithParam<KnownCase> { };

TEST_P(OtsuKnown, GivesTheLevelThatSplitsBest)
{
    const KnownCase& c = GetParam();
    // The result is an optional compared with a plain int, so an empty result fails the comparison
    // instead of being dereferenced.
    EXPECT_EQ(otsuThreshold(c.histogram), c.otsu);
    EXPECT_EQ(thresholdBoxValueOfOtsu(c.otsu), c.box);
}

INSTANTIATE_TEST_SUITE_P(Histograms, OtsuKnown,
    ::testing::Values(
        // Every split between the two levels is as good; the lowest is taken.
        KnownCase {"TwoLevels", histogramOf({{50, 100}, {200, 100}}), 50, 51},
        // 0..3 once each: t = 1 gives 2 * 2 * (0.5 - 2.5)^2 = 16, t = 0 and t = 2 give 12.
        KnownCase {"FourEqualLevels", histogramOf({{0, 1}, {1, 1}, {2, 1}, {3, 1}}), 1, 2},
        // 10 and 20 against 200: 10 * 10 * 185^2 beats 5 * 15 * 130^2 for t = 10.
        KnownCase {"TwoDarkOneBright", histogramOf({{10, 5}, {20, 5}, {200, 10}}), 20, 21},
        KnownCase {"OneLevel", histogramOf({{77, 9}}), 77, 78},
        KnownCase {"OneLevelAtTheTop", histogramOf({{255, 4}}), 255, 255},
        KnownCase {"Extremes", histogramOf({{0, 3}, {255, 1}}), 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Otsu, AnEmptyHistogramHasNoThreshold)
{
    EXPECT_EQ(otsuThreshold(GreyHistogram {}), std::nullopt);
}

// Otsu's formulation with probabilities: sigma_B^2(k) = (mu_T w(k) - mu(k))^2 / (w(k)(1 - w(k))),
// the first k of the largest value.
int otsuByProbabilities(const GreyHistogram& histogram)
{
    double total = 0;
    for (const auto count : histogram)
        total += double(count);
    double meanTotal = 0;
    for (int i = 0; i < 256; ++i)
        meanTotal += i * double(histogram[std::size_t(i)]) / total;
    double w = 0;
    double mu = 0;
    // Below any possible variance, so the first split with two non-empty classes is taken even if
    // its variance is 0.
    double best = -1;
    int bestLevel = 0;
    // Stops at 254, because a split at 255 would leave nothing in the bright class.
    for (int k = 0; k < 255; ++k) {
        w += double(histogram[std::size_t(k)]) / total;
        mu += k * double(histogram[std::size_t(k)]) / total;
        // With one class empty, the division by w(1 - w) below would be by zero. The small margin
        // catches a running sum that rounding leaves just short of 1.
        if (w <= 0 || w >= 1 - 1e-15)
            continue;
        const double variance = (meanTotal * w - mu) * (meanTotal * w - mu) / (w * (1 - w));
        // Over empty levels the variance is constant but for rounding, and the relative margin
        // keeps that noise from moving the result to a later level. With 100 pixels each at 50 and
        // 200, every k from 50 to 199 gives (125 * 0.5 - 25)^2 / 0.25 = 5625, and 50 must stay.
        if (variance > best * (1 + 1e-12)) {
            best = variance;
            bestLevel = k;
        }
    }
    return bestLevel;
}

TEST(Otsu, AgreesWithTheProbabilityFormulation)
{
    std::mt19937 random(16);
    for (int round = 0; round < 200; ++round) {
        GreyHistogram histogram {};
        // Two humps of random place, width and height, and some empty levels.
        std::uniform_int_distribution<int> level(0, 255);
        const int a = level(random);
        const int b = level(random);
        for (int i = 0; i < 256; ++i) {
            const double hump = 1000 * std::exp(-(i - a) * (i - a) / 200.0)
                + 600 * std::exp(-(i - b) * (i - b) / 50.0);
            // Truncation makes the empty levels: the first hump falls below 1 from 38 levels away,
            // the second from 18.
            histogram[std::size_t(i)] = std::uint64_t(hump);
        }
        if (otsuThreshold(histogram) && histogram[std::size_t(a)] != 0) {
            const auto otsu = *otsuThreshold(histogram);
            const int expected = otsuByProbabilities(histogram);
            EXPECT_EQ(otsu, expected) << "humps at " << a << " and " << b;
        }
    }
}

TEST(GreyHistogram, CountsEachLevelOfAGreyImageOnly)
{
    ImageData image(3, 2, 8);
    image.row(0)[0] = 5;
    image.row(0)[1] = 5;
    image.row(0)[2] = 250;
    image.row(1)[0] = 0;
    image.row(1)[1] = 5;
    image.row(1)[2] = 250;
    const auto histogram = greyHistogramOf(image);
    ASSERT_TRUE(histogram);
    EXPECT_EQ((*histogram)[5], 3u);
    EXPECT_EQ((*histogram)[250], 2u);
    EXPECT_EQ((*histogram)[0], 1u);
    EXPECT_EQ(greyHistogramOf(ImageData(3, 2, 1)), std::nullopt);
    EXPECT_EQ(greyHistogramOf(ImageData(3, 2, 24)), std::nullopt);
}

} // namespace
} // namespace qel
