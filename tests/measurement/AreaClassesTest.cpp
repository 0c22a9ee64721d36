#include "measurement/AreaClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qel {
namespace {

using Boundaries = std::vector<std::int32_t>;

// The counting as the plain rule states it: every area against every class.
std::vector<std::int32_t> countByTestingEveryClass(
    const Boundaries& boundaries, const std::vector<double>& areas)
{
    std::vector<std::int32_t> counts(boundaries.size() - 1, 0);
    for (const double area : areas)
        for (std::size_t k = 0; k + 1 < boundaries.size(); ++k)
            if (double(boundaries[k]) <= area && area < double(boundaries[k + 1]))
                ++counts[k];
    return counts;
}

struct BoundaryCase {
    const char* name;
    std::int32_t divisions;
    std::int32_t minimum;
    std::int32_t maximum;
    Boundaries expected;
    friend void PrintTo(const BoundaryCase& row, std::ostream* os) { *os << row.name; }
};

class ClassBoundariesTest : public ::testing::TestWithParam<BoundaryCase> { };

TEST_P(ClassBoundariesTest, FollowTheBoundaryFormula)
{
    const auto& row = GetParam();
    EXPECT_EQ(classBoundaries(row.divisions, row.minimum, row.maximum), row.expected);
}

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Cases, ClassBoundariesTest,
    ::testing::Values(
        // Exact halves go to the even neighbour: 34.5 -> 34, 93.5 -> 94, 152.5 -> 152, ...
        BoundaryCase {"Defaults", 20, 5, 300,
            {5, 20, 34, 49, 64, 79, 94, 108, 123, 138, 152, 167, 182, 197, 212, 226, 241, 256, 270,
                285, 300}},
        BoundaryCase {"MoreClassesThanAreas", 4, 1, 2, {1, 1, 2, 2, 2}},
        BoundaryCase {"SmallestAccepted", 2, 1, 2, {1, 2, 2}},
        BoundaryCase {"Millions", 2, 1000000, 9000000, {1000000, 5000000, 9000000}},
        // 1999999999 * 2 does not fit 32 bits: B(2) and all after it stay 0.
        BoundaryCase {"ProductOverflowsAtTwo", 4, 1, 2000000000, {1, 500000001, 0, 0, 0}},
        // (max - min) * N overflows only at the last boundary.
        BoundaryCase {"ProductOverflowsAtTheEnd", 3, 1, 1000000001, {1, 333333334, 666666668, 0}},
        BoundaryCase {"WidestRange", 2, 1, int32Max, {1, 1073741824, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassBoundary, ReportsAProductThatDoesNotFit)
{
    EXPECT_EQ(classBoundary(1, 2, 1, int32Max), 1073741824);
    EXPECT_EQ(classBoundary(2, 2, 1, int32Max), std::nullopt);
    EXPECT_EQ(classBoundary(0, 2, 1, int32Max), 1);
}

struct CountCase {
    const char* name;
    Boundaries boundaries;
    std::vector<double> areas;
    std::vector<std::int32_t> expected;
    friend void PrintTo(const CountCase& row, std::ostream* os) { *os << row.name; }
};

class CountByClassTest : public ::testing::TestWithParam<CountCase> { };

TEST_P(CountByClassTest, CountsEachAreaInItsClass)
{
    const auto& row = GetParam();
    EXPECT_EQ(countByClass(row.boundaries, row.areas), row.expected);
    EXPECT_EQ(countByTestingEveryClass(row.boundaries, row.areas), row.expected);
}

std::vector<std::int32_t> defaultsCounts(std::initializer_list<std::pair<int, int>> entries)
{
    std::vector<std::int32_t> counts(20, 0);
    for (const auto& [k, n] : entries)
        counts[std::size_t(k)] = n;
    return counts;
}

INSTANTIATE_TEST_SUITE_P(Cases, CountByClassTest,
    ::testing::Values(
        // 4 is below the minimum and 300, the maximum, belongs to no class.
        CountCase {"DefaultsLimits", classBoundaries(20, 5, 300), {4, 5, 19, 20, 299, 300},
            defaultsCounts({{0, 2}, {1, 1}, {19, 1}})},
        CountCase {"FractionalAreasAreNotRounded", classBoundaries(20, 5, 300),
            {4.999, 19.999, 299.5, 300.0001}, defaultsCounts({{0, 1}, {19, 1}})},
        CountCase {"OnlyTheSecondOfEqualClassesCounts", {1, 1, 2, 2, 2}, {1, 1.5, 2}, {0, 2, 0, 0}},
        // Boundaries left at 0 by an overflow: the class up to the first 0 and those after
        // it count nothing, not even areas of 0 or below.
        CountCase {"OverflowedBoundaries", {1, 500000001, 0, 0, 0},
            {-5, 0, 1, 499999999, 500000001, 2e9}, {2, 0, 0, 0}},
        CountCase {"NaNAndInfinities", {1, 10, 20},
            {std::nan(""), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), 10},
            {0, 1}},
        // Not produced by the formula, but counted exactly all the same: overlapping runs.
        CountCase {
            "UnsortedBoundaries", {0, 10, 5, 20, -3, 2}, {-3, 0, 5, 7, 12, 1}, {4, 0, 3, 0, 3}},
        CountCase {"NoParticles", {5, 10, 15}, {}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The fast counting against the plain rule, on boundaries from the formula (with and without
// overflow) and on arbitrary ones, with areas on, next to and between the boundaries.
TEST(CountByClass, EqualsTestingEveryClassOnRandomCases)
{
    std::mt19937 random(20261222);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    for (int trial = 0; trial < 3000; ++trial) {
        Boundaries boundaries;
        const auto divisions = std::int32_t(uniform(2, 60));
        switch (trial % 3) {
        case 0: { // an ordinary range
            const auto minimum = std::int32_t(uniform(1, 1000));
            boundaries
                = classBoundaries(divisions, minimum, std::int32_t(minimum + uniform(1, 2000)));
            break;
        }
        case 1: { // a range whose products overflow part-way
            const auto minimum = std::int32_t(uniform(1, 1000000));
            const auto maximum = std::int32_t(uniform(minimum + 1, int32Max));
            boundaries = classBoundaries(divisions, minimum, maximum);
            break;
        }
        default: // anything at all
            for (std::int32_t k = 0; k <= divisions; ++k)
                boundaries.push_back(std::int32_t(uniform(-50, 300)));
        }
        std::vector<double> areas;
        for (int i = 0; i < 200; ++i) {
            const std::int32_t near
                = boundaries[std::size_t(uniform(0, std::int64_t(boundaries.size()) - 1))];
            switch (uniform(0, 3)) {
            case 0:
                areas.push_back(double(near));
                break;
            case 1:
                areas.push_back(double(near) - 1);
                break;
            case 2:
                areas.push_back(double(near) + double(uniform(0, 99)) / 100.0);
                break;
            default:
                areas.push_back(double(uniform(-100, 3000)));
            }
        }
        ASSERT_EQ(countByClass(boundaries, areas), countByTestingEveryClass(boundaries, areas))
            << "trial " << trial;
    }
}

} // namespace
} // namespace qel
