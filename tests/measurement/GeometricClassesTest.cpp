/*
 * Checks the sorting of sizes into classes whose edges grow by a constant ratio, and the reading
 * of such a class layout from text. The counting tests pass sizes, optional weights and an
 * optional ratio, lower and upper limit to countGeometricClasses, then compare edges, counts and
 * volume shares with values worked out by hand. The parsing test runs a table of texts through
 * parseGeometricClasses, where exactly one of layout and error must be filled. The tests share no
 * state and can run in any order.
 */
#include "measurement/GeometricClasses.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace qel {
namespace {

using Sizes = std::vector<double>;

TEST(GeometricClassesTest, DefaultClassesRunFromOneUpToTheFirstEdgeAboveTheLargest)
{
    // 0.5 falls below the first edge, 1 and 1.2 share the first class, and 1.5, 2 and 3 take one
    // class each.
    const Sizes sizes {0.5, 1, 1.2, 1.5, 2, 3};
    const GeometricClassCounts counts = countGeometricClasses(sizes, {}, {});
    // Edges 1, 1.41, 2, 2.83, 4: 3 lies in [2.83, 4); the even edges are powers of 2 exactly.
    ASSERT_EQ(counts.classes.size(), 4u);
    EXPECT_EQ(counts.classes[0].lower, 1.0);
    // The comparison is exact, so the edge must be the double nearest to these twelve digits; the
    // unrounded square root of 2, 1.4142135623730951, would fail here.
    EXPECT_EQ(counts.classes[0].upper, 1.41421356237);
    EXPECT_EQ(counts.classes[1].upper, 2.0);
    EXPECT_EQ(counts.classes[2].lower, 2.0);
    EXPECT_EQ(counts.classes[3].lower, 2.82842712475);
    EXPECT_EQ(counts.classes[3].upper, 4.0);
    // 1 and 2 lie on lower edges: each in the class above it.
    const std::vector<std::int64_t> expectedCounts {2, 1, 1, 1};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(counts.classes[k].count, expectedCounts[k]) << "class " << k;
    EXPECT_EQ(counts.belowFirstEdge, 1);
    EXPECT_EQ(counts.aboveLastEdge, 0);

    // Volumes are taken as cubes of the sizes, for example 1.2 cubed is 1.728; a constant shape
    // factor would cancel in the shares.
    const double total = 0.125 + 1 + 1.728 + 3.375 + 8 + 27; // the one below the edges included
    EXPECT_DOUBLE_EQ(*counts.classes[0].volumeShare, (1 + 1.728) / total);
    EXPECT_DOUBLE_EQ(*counts.classes[1].volumeShare, 3.375 / total);
    EXPECT_DOUBLE_EQ(*counts.classes[2].volumeShare, 8 / total);
    EXPECT_DOUBLE_EQ(*counts.classes[3].volumeShare, 27 / total);
}

TEST(GeometricClassesTest, ChosenClassesEndAtTheUpperLimit)
{
    const Sizes sizes {0.1, 2, 10, 25, 99.9, 100, 500};
    // The layout is ratio, lower, upper. 2 falls in [1, 10), while 10, 25 and 99.9 fill [10, 100).
    const GeometricClassCounts counts = countGeometricClasses(sizes, {}, {10, 0.1, 100});
    // Edges 0.1, 1, 10, 100: 0.1 and 10 are lower edges, 100 and 500 lie beyond the last edge.
    ASSERT_EQ(counts.classes.size(), 3u);
    EXPECT_EQ(counts.classes[0].count, 1);
    EXPECT_EQ(counts.classes[1].count, 1);
    EXPECT_EQ(counts.classes[2].count, 3);
    EXPECT_EQ(counts.belowFirstEdge, 0);
    EXPECT_EQ(counts.aboveLastEdge, 2);
}

TEST(GeometricClassesTest, VolumeSharesCarryTheWeights)
{
    // The weighted volumes are 7 * 1 and 1 * 8, together 15. The weight of 7 leaves the count at
    // 1: only the shares carry it.
    const GeometricClassCounts counts
        = countGeometricClasses(Sizes {1, 2}, Sizes {7, 1}, {2, 1, 4});
    ASSERT_EQ(counts.classes.size(), 2u);
    EXPECT_EQ(counts.classes[0].count, 1);
    EXPECT_DOUBLE_EQ(*counts.classes[0].volumeShare, 7.0 / 15.0);
    EXPECT_DOUBLE_EQ(*counts.classes[1].volumeShare, 8.0 / 15.0);
}

TEST(GeometricClassesTest, NoParticleHasNoDefaultClassesButKeepsChosenOnes)
{
    EXPECT_TRUE(countGeometricClasses(Sizes {}, {}, {}).classes.empty());
    // Chosen edges 1, 2, 4 and 8 do not depend on the sizes, so three classes remain even without
    // a particle.
    const GeometricClassCounts chosen = countGeometricClasses(Sizes {}, {}, {2, 1, 8});
    ASSERT_EQ(chosen.classes.size(), 3u);
    EXPECT_EQ(chosen.classes[2].count, 0);
    // With a total volume of zero a share cannot be formed, so it has no value, which differs from
    // a share of 0.
    EXPECT_FALSE(chosen.classes[2].volumeShare.has_value());
    // Every size below the first edge: no default class at all.
    const GeometricClassCounts small = countGeometricClasses(Sizes {0.2, 0.9}, {}, {});
    EXPECT_TRUE(small.classes.empty());
    EXPECT_EQ(small.belowFirstEdge, 2);
}

// The three numbers are compared only for accepted rows, so refused rows leave them at 0. PrintTo
// makes GoogleTest show the row's name in place of its raw bytes.
struct ParseCase {
    const char* name;
    const char* text;
    bool accepted;
    double ratio = 0, lower = 0, upper = 0;
    friend void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }
};

class ParseGeometricClassesTest : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseGeometricClassesTest, AcceptsThreeNumbersInOrder)
{
    const ParseCase& row = GetParam();
    const ParsedGeometricClasses parsed = parseGeometricClasses(row.text);
    // ASSERT stops a wrongly refused row here, before the layout is dereferenced below.
    ASSERT_EQ(parsed.layout.has_value(), row.accepted) << parsed.error;
    if (row.accepted) {
        EXPECT_EQ(parsed.layout->ratio, row.ratio);
        EXPECT_EQ(parsed.layout->lower, row.lower);
        EXPECT_EQ(parsed.layout->upper, row.upper);
        EXPECT_TRUE(parsed.error.empty());
    } else {
        EXPECT_FALSE(parsed.error.empty());
    }
}

// "1,5;1;10" splits at its comma into only two fields. A ratio of 1.000001 from 1 to 1000000 would
// need about 13.8 million classes, hence the refusal although each number is valid by itself.
INSTANTIATE_TEST_SUITE_P(Cases, ParseGeometricClassesTest,
    ::testing::Values(ParseCase {"Example", "1.4142,1,1000", true, 1.4142, 1, 1000},
        ParseCase {"Exponent", "2,1e-1,1e3", true, 2, 0.1, 1000},
        ParseCase {"TwoFields", "1.4142,1", false}, ParseCase {"FourFields", "2,1,10,20", false},
        ParseCase {"Empty", "", false}, ParseCase {"RatioOne", "1,1,10", false},
        ParseCase {"NegativeLower", "2,-1,10", false}, ParseCase {"ZeroLower", "2,0,10", false},
        ParseCase {"UpperNotAboveLower", "2,10,10", false},
        ParseCase {"CommaDecimal", "1,5;1;10", false},
        ParseCase {"TrailingText", "2,1,10um", false}, ParseCase {"Blank", "2, 1,10", false},
        ParseCase {"NotFinite", "2,1,inf", false},
        ParseCase {"TooManyClasses", "1.000001,1,1000000", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
