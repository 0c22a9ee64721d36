/*
 * Runs ascendingOrder over a table of named samples and checks the list of positions it returns.
 * The table at the end hands each SortCase to the one parameterised test, which reads the sizes
 * through those positions and compares them with a std::sort of a copy. The random generators take
 * fixed seeds, so a run can be repeated with the same standard library. Positions of equal sizes
 * may come in either order, because only the values are compared.
 */
#include "measurement/AscendingOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace qel {
namespace {

using Sizes = std::vector<double>;

Sizes uniform(std::size_t count, double lowest, double highest, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> size(lowest, highest);
    Sizes sizes(count);
    for (double& x : sizes)
        x = size(random);
    return sizes;
}

// Few different sizes, each many times: whole buckets of equal sizes.
Sizes fewValues(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> area(1, 5);
    Sizes sizes(count);
    for (double& x : sizes)
        x = std::sqrt(double(area(random)));
    return sizes;
}

Sizes withOutlier(Sizes sizes, double outlier)
{
    sizes.push_back(outlier);
    // Brings the appended outlier to the front and shifts the rest up by one: {1, 2, 9} becomes
    // {9, 1, 2}.
    std::rotate(sizes.begin(), sizes.end() - 1, sizes.end());
    return sizes;
}

struct SortCase {
    const char* name;
    Sizes sizes;
    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes
    // of the struct.
    friend void PrintTo(const SortCase& row, std::ostream* os) { *os << row.name; }
};

class AscendingOrderTest : public ::testing::TestWithParam<SortCase> { };

TEST_P(AscendingOrderTest, IsAPermutationThatSortsTheSizes)
{
    const Sizes& sizes = GetParam().sizes;
    const std::vector<std::uint32_t> order = ascendingOrder(sizes);
    ASSERT_EQ(order.size(), sizes.size());
    Sizes expected = sizes;
    std::sort(expected.begin(), expected.end());
    std::vector<bool> seen(sizes.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Must stop the test, since the position indexes both seen and sizes below. Equal length,
        // positions in range and no repeats together make a permutation.
        ASSERT_LT(order[i], sizes.size()) << "at " << i;
        EXPECT_FALSE(seen[order[i]]) << "position " << order[i] << " twice";
        seen[order[i]] = true;
        // 0.0 == -0.0 holds, so SignedZeros accepts the zeros in any order among themselves.
        EXPECT_EQ(sizes[order[i]], expected[i]) << "at " << i;
    }
}

constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(Cases, AscendingOrderTest,
    ::testing::Values(SortCase {"Empty", {}}, SortCase {"One", {2.5}},
        SortCase {"Descending", {5, 4, 3, 2, 1}},
        // The range of the keys is taken over the even and the odd sizes apart.
        SortCase {"LargestLastOfAnEvenCount", {1, 2, 3, 9}},
        SortCase {"SmallestLastOfAnEvenCount", {5, 6, 7, 0.5}},
        SortCase {"LargestLastOfAnOddCount", {2, 1, 3, 4, 9}},
        SortCase {"AllEqual", Sizes(100, 3.25)},
        SortCase {"SignedZeros", {0.0, -0.0, 1, -0.0, 0.0, 0.5}},
        SortCase {"Negatives", {-1, 2, -3.5, 0, -1e-300, 7, -largest}},
        SortCase {"Extremes", {largest, smallest, 0, 1, smallest, largest}},
        SortCase {"Uniform", uniform(5000, 1, 100, 1)}, SortCase {"FewValues", fewValues(20000, 2)},
        // The outlier stretches the buckets so that the rest fall in a handful of them.
        SortCase {"CrowdedUnderAnOutlier", withOutlier(uniform(3000, 1, 2, 3), 1e300)},
        SortCase {"ZeroUnderTheRest", withOutlier(uniform(3000, 1, 100, 4), 0)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
