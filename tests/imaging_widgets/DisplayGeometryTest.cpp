/*
 * Tests the arithmetic that places an image in a view, without creating a widget. One table drives
 * fittedRect, which picks the largest centred rectangle of the image's proportions. A second table
 * drives AxisMap, which relates source and view pixels along a single axis. Two tests share each
 * AxisMap row: the first proves the sampling table and its inverse, the second takes that sampling
 * table as the measure for drawnRange.
 */
#include "DisplayTestSupport.h"

#include "imaging/rendering/DisplayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qel {
namespace {

using test::PrintTo;

struct FitCase {
    std::string name;
    QSize image;
    QSize area;
    QRect expected;
};

class FittedRectTest : public ::testing::TestWithParam<FitCase> { };

TEST_P(FittedRectTest, KeepsAspectRatioAndCentres)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(fittedRect(c.image, c.area), c.expected);
}

// In 700 x 420 the height limits a 512 x 480 image: the width is 512 * 420 / 480 = 448 and the
// left margin (700 - 448) / 2 = 126. A 3 x 1 image in 10 x 10 gets height 3.33, rounded to 3, and
// its margin of 7 halves down to 3. Heights that would round to nothing stay at 1, and an empty
// image or area gives an empty rectangle.
INSTANTIATE_TEST_SUITE_P(Display, FittedRectTest,
    ::testing::Values(FitCase {"WideImageInSquare", {200, 100}, {100, 100}, {0, 25, 100, 50}},
        FitCase {"TallImageInWideArea", {100, 200}, {300, 100}, {125, 0, 50, 100}},
        FitCase {"SameAspectEnlarged", {64, 48}, {640, 480}, {0, 0, 640, 480}},
        FitCase {"OriginalImageInDisplayArea", {512, 480}, {700, 420}, {126, 0, 448, 420}},
        FitCase {"RoundsToNearest", {3, 1}, {10, 10}, {0, 3, 10, 3}},
        FitCase {"OddMarginGoesRightAndBelow", {1, 1}, {5, 4}, {0, 0, 4, 4}},
        FitCase {"ThinImageKeepsOnePixel", {1000, 1}, {10, 10}, {0, 4, 10, 1}},
        FitCase {"AreaOfOnePixel", {512, 480}, {1, 1}, {0, 0, 1, 1}},
        FitCase {"EmptyArea", {10, 10}, {0, 5}, {}}, FitCase {"EmptyImage", {0, 0}, {10, 10}, {}}),
    [](const auto& info) { return info.param.name; });

struct AxisCase {
    std::string name;
    int source;
    int destination;
};

class AxisMapTest : public ::testing::TestWithParam<AxisCase> { };

// The mapping is checked against the sampling rule written out in floating point, and the
// inverse table against the forward one.
TEST_P(AxisMapTest, SamplesPixelCentresAndInvertsExactly)
{
    const auto [name, source, destination] = GetParam();
    const AxisMap map = AxisMap::between(source, destination);
    ASSERT_EQ(map.destinationLength(), destination);
    ASSERT_EQ(map.sourceLength(), source);
    for (int d = 0; d < destination; ++d) {
        // The 0.5 makes the product floating point before the division. From 5 to 12, view pixel 2
        // gives 2.5 * 5 / 12 = 1.04, so source pixel 1.
        const int expected = int(std::floor((d + 0.5) * source / destination));
        ASSERT_EQ(map.sourceOf[std::size_t(d)], expected) << "view pixel " << d;
    }
    for (int s = 0; s < source; ++s) {
        for (int d = 0; d < destination; ++d) {
            // The ranges are half open and the next entry closes each one, so the table needs one
            // entry more than the source has pixels. A source pixel that no view pixel samples has
            // two equal ends.
            const bool inRange = d >= map.firstDestination[std::size_t(s)]
                && d < map.firstDestination[std::size_t(s) + 1];
            ASSERT_EQ(inRange, map.sourceOf[std::size_t(d)] == s) << s << " " << d;
        }
    }
}

// Enlarged or equal views draw exactly the sampled pixels; reduced views never lose a drawing.
TEST_P(AxisMapTest, DrawnRangeIsSampledRangeOrOnePixel)
{
    const auto [name, source, destination] = GetParam();
    const AxisMap map = AxisMap::between(source, destination);
    for (int first = 0; first < source; ++first) {
        for (int last = first; last < source; ++last) {
            const AxisMap::Range range = map.drawnRange(first, last);
            // These start values leave the end below the begin when no view pixel samples the
            // stretch.
            int sampledBegin = destination;
            int sampledEnd = 0;
            for (int d = 0; d < destination; ++d) {
                const int s = map.sourceOf[std::size_t(d)];
                if (s >= first && s <= last) {
                    sampledBegin = std::min(sampledBegin, d);
                    sampledEnd = d + 1;
                }
            }
            if (sampledEnd > sampledBegin) {
                ASSERT_EQ(range.begin, sampledBegin) << first << ".." << last;
                ASSERT_EQ(range.end, sampledEnd) << first << ".." << last;
            } else {
                ASSERT_LT(destination, source);
                ASSERT_EQ(range.end - range.begin, 1) << first << ".." << last;
                // From 12 to 5, view pixel 0 samples source pixel 1, so source pixel 0 is skipped.
                // Its centre lies at 0.5 * 5 / 12 = 0.21, and view pixel 0 is drawn for it.
                const double centre = (first + last + 1) / 2.0 * destination / source;
                ASSERT_EQ(range.begin, int(std::floor(centre)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Display, AxisMapTest,
    ::testing::Values(AxisCase {"Identity", 7, 7}, AxisCase {"EnlargedByNonInteger", 5, 12},
        AxisCase {"Doubled", 6, 12}, AxisCase {"Reduced", 12, 5},
        AxisCase {"StronglyReduced", 97, 10}, AxisCase {"OnePixelSpread", 1, 9},
        AxisCase {"ToOnePixel", 9, 1}),
    [](const auto& info) { return info.param.name; });

TEST(DisplayAxisMap, DrawnRangeClipsToImage)
{
    // Each source pixel covers two view pixels here, so pixel 0 gives 0 to 2 and pixel 9 gives 18
    // to 20.
    const AxisMap map = AxisMap::between(10, 20);
    EXPECT_EQ(map.drawnRange(-5, 0).begin, 0);
    EXPECT_EQ(map.drawnRange(-5, 0).end, 2);
    EXPECT_EQ(map.drawnRange(9, 50).begin, 18);
    EXPECT_EQ(map.drawnRange(9, 50).end, 20);
    // For an empty range only the equality of its ends counts, not where it lies.
    const AxisMap::Range outside = map.drawnRange(10, 12);
    EXPECT_EQ(outside.begin, outside.end);
    const AxisMap::Range reversed = map.drawnRange(5, 4);
    EXPECT_EQ(reversed.begin, reversed.end);
}

} // namespace
} // namespace qel
