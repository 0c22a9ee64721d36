// Every way of searching the hull (the calipers, and every vertex pair in SIMD lanes for small
// hulls) against the first, plain implementation, bit for bit, on the cases where the ways
// differ: hull sizes around the switch to the calipers, ties of the longest pair, degenerate
// hulls, and coordinates too wide for the packed 16-bit corners.

#include "measurement/FeretDiameters.h"
#include "measurement/ParticleMeasures.h"
#include "measurement/SmallHullPairs.h"

#include "tests/measurement/PixelMask.h"
#include "tests/measurement/ReferenceMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace qel {
namespace {

using test::PixelMask;

const char* nameOf(FeretSearch search)
{
    switch (search) {
    case FeretSearch::Calipers:
        return "Calipers";
    case FeretSearch::Avx2Pairs:
        return "Avx2Pairs";
    case FeretSearch::Avx512Pairs:
        return "Avx512Pairs";
    }
    return "?";
}

const FeretSearch searches[]
    = {FeretSearch::Calipers, FeretSearch::Avx2Pairs, FeretSearch::Avx512Pairs};

// The number of vertices of the convex hull of the runs' pixel squares, by Andrew's monotone
// chain over every corner: the size that decides between the pairs and the calipers.
std::size_t hullVertexCount(const std::vector<ParticleRun>& runs)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> corners;
    for (const ParticleRun& run : runs)
        for (const std::int64_t x : {std::int64_t(run.x0), std::int64_t(run.x1)})
            for (const std::int64_t y : {std::int64_t(run.y), std::int64_t(run.y) + 1})
                corners.push_back({x, y});
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    const auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second)
            - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> hull(2 * corners.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0)
            --k;
        hull[k++] = corners[i];
    }
    for (std::size_t i = corners.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0)
            --k;
        hull[k++] = corners[i];
    }
    return k - 1;
}

void expectSameAsReference(FeretSearch search, const std::vector<ParticleRun>& runs)
{
    const test::reference::ReferenceFeret expected = test::reference::feretDiameters(runs);
    FeretCalipers calipers(search);
    const FeretDiameters alone = calipers.measure(runs);
    EXPECT_EQ(alone.maximum, expected.maximum);
    EXPECT_EQ(alone.minimum, expected.minimum);
    EXPECT_EQ(alone.angle, expected.angle);
    ParticleMeasurer measurer({.feretSearch = search});
    const ParticleMeasures measures = measurer.measure(std::span<const ParticleRun>(runs), {});
    EXPECT_EQ(measures.feretMax, expected.maximum);
    EXPECT_EQ(measures.feretMin, expected.minimum);
    EXPECT_EQ(measures.feretAngle, expected.angle);
}

// The runs of a filled ellipse with semi-axes a >= b turned by `angle`, centred at (cx, cy)
// near the origin: one run per row, since it is convex.
std::vector<ParticleRun> ellipseRuns(double a, double b, double angle, double cx, double cy)
{
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<ParticleRun> runs;
    const auto reach = std::int32_t(std::ceil(a)) + 1;
    for (std::int32_t y = -reach; y <= reach; ++y) {
        ParticleRun run {y, 0, 0};
        for (std::int32_t x = -reach; x <= reach; ++x) {
            const double dx = double(x) - cx, dy = double(y) - cy;
            const double u = (c * dx + s * dy) / a, v = (-s * dx + c * dy) / b;
            if (u * u + v * v > 1)
                continue;
            if (run.x0 == run.x1)
                run.x0 = x;
            run.x1 = x + 1;
        }
        if (run.x0 != run.x1)
            runs.push_back(run);
    }
    if (runs.empty())
        runs.push_back({0, 0, 1});
    return runs;
}

class FeretSearchTest : public ::testing::TestWithParam<FeretSearch> {
protected:
    void SetUp() override
    {
        if (!cpuRuns(GetParam()))
            GTEST_SKIP() << nameOf(GetParam()) << " does not run on this CPU";
    }
};

// Ellipses from a pixel to about 100 hull vertices: both sides of the switch to the calipers,
// which the test checks it has reached.
TEST_P(FeretSearchTest, MatchesTheReferenceAcrossHullSizes)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(0, 1);
    std::set<std::size_t> hullSizes;
    for (int shape = 0; shape < 3000; ++shape) {
        const double a = 0.5 + 250 * std::pow(unit(random), 3);
        const std::vector<ParticleRun> runs = ellipseRuns(
            a, 0.5 + a * unit(random), std::numbers::pi * unit(random), unit(random), unit(random));
        const std::size_t hullSize = hullVertexCount(runs);
        hullSizes.insert(hullSize);
        SCOPED_TRACE(testing::Message() << "shape " << shape << ", hull of " << hullSize);
        expectSameAsReference(GetParam(), runs);
        if (HasFailure())
            return;
    }
    const std::size_t limit = largestPairedHull(GetParam());
    if (limit == 0)
        return;
    // The switch to the calipers, and for the AVX-512 pairs those of one lane group in registers
    // to two and of two to the kernel that reads its corners from memory.
    for (const std::size_t size : {limit - 1, limit, limit + 1, std::size_t(16), std::size_t(17),
             registerHullMostCorners, registerHullMostCorners + 1})
        EXPECT_TRUE(hullSizes.count(size)) << "no hull of " << size << " vertices";
}

struct RunsCase {
    const char* name;
    std::vector<ParticleRun> runs;
};

std::vector<ParticleRun> runsOfRows(const std::vector<std::string>& rows)
{
    return test::runsOf(test::maskFromRows(rows));
}

std::vector<ParticleRun> shiftedRuns(
    std::vector<ParticleRun> runs, std::int32_t dx, std::int32_t dy)
{
    for (ParticleRun& run : runs)
        run = {run.y + dy, run.x0 + dx, run.x1 + dx};
    return runs;
}

constexpr std::int32_t far = 1 << 30;

const std::vector<RunsCase>& runsCases()
{
    static const std::vector<RunsCase> cases = {
        {"SinglePixel", {{0, 0, 1}}},
        {"SingleRow", {{3, -5, 12}}},
        {"SingleColumn", runsOfRows({"#", "#", "#", "#", "#", "#", "#"})},
        // Both diagonals are longest; the smaller angle must win whatever order finds them.
        {"RectangleTiesItsDiagonals", runsOfRows({"#####", "#####", "#####"})},
        {"SquareTiesItsDiagonals", runsOfRows({"####", "####", "####", "####"})},
        {"PlusTiesFourPairs", runsOfRows({".#.", "###", ".#."})},
        {"OctagonTiesManyPairs",
            runsOfRows({"..##..", ".####.", "######", "######", ".####.", "..##.."})},
        {"DiamondTiesBothAxes", runsOfRows({"..#..", ".###.", "#####", ".###.", "..#.."})},
        {"TwoRunsPerRow", runsOfRows({"#..#", "#..#", "####"})},
        {"RowsApart", {{0, 0, 2}, {4, 3, 5}, {9, 1, 2}}},
        // 16-bit packed corners hold differences up to the coordinate limit from the first
        // corner; wider hulls, and the +-2^30 contract, take the calipers.
        {"WidthAtTheCoordinateLimit", {{0, 0, 16383}, {1, 0, 16383}}},
        {"WidthJustAboveTheCoordinateLimit", {{0, 0, 16384}, {1, 0, 16384}}},
        {"DiagonalAtTheCoordinateLimit", {{0, 16382, 16383}, {16382, 0, 1}}},
        {"DiagonalAboveTheCoordinateLimit", {{0, 16383, 16384}, {16383, 0, 1}}},
        {"TallAtTheCoordinateLimit", {{0, 0, 1}, {16382, 5, 9}}},
        // Far enough beyond the limit that a 16-bit difference would wrap: a range check that
        // let such a corner through gives wrong lengths.
        {"WidthFarAboveTheCoordinateLimit", {{0, 0, 40000}, {1, 0, 40000}}},
        {"TallFarAboveTheCoordinateLimit", {{0, 0, 1}, {40000, 5, 9}}},
        {"LeftFarAboveTheCoordinateLimit", {{0, 39000, 40000}, {5, -1000, 40000}}},
        {"SmallFarFromTheOrigin",
            shiftedRuns(runsOfRows({".##.", "####", "###.", ".#.."}), far - 10, -far + 3)},
        {"WideAsTheContractAllows", {{-far / 2, -far / 2, far / 2}, {far / 2 - 1, -far / 2, 0}}},
    };
    return cases;
}

TEST_P(FeretSearchTest, MatchesTheReferenceOnHardCases)
{
    for (const RunsCase& c : runsCases()) {
        SCOPED_TRACE(c.name);
        expectSameAsReference(GetParam(), c.runs);
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, FeretSearchTest, ::testing::ValuesIn(searches),
    [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace qel
