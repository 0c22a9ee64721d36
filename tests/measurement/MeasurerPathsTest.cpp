// Every way of the row pass against the first, plain implementation, bit for bit: with the bit
// masks of the rows and without, with the vector lanes for one run per row and without, with
// the hull's candidate corners of such rows found in vector lanes and without (the portable
// row pass is none of them). The cases are where the ways differ: several runs in a row
// around the masks' width of 64 pixels, rows without runs between rows with runs (which the
// masks leave to the row pass on runs), one-run particles around the lanes' 16 runs, and
// coordinates too wide for 32-bit lane sums.

#include "measurement/ParticleMeasures.h"
#include "measurement/RowMasks.h"
#include "measurement/SmallHullPairs.h"

#include "tests/measurement/PixelMask.h"
#include "tests/measurement/ReferenceMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qel {
namespace {

using test::PixelMask;

struct PathsCase {
    const char* name;
    MeasurerPaths paths;
    friend void PrintTo(const PathsCase& c, std::ostream* os) { *os << c.name; }
};

const PathsCase pathsCases[] = {
    {"Portable",
        {.rowMasks = false,
            .vectorRows = false,
            .vectorHullSides = false,
            .shortHullsInLanes = false}},
    {"RowMasks",
        {.rowMasks = true,
            .vectorRows = false,
            .vectorHullSides = false,
            .shortHullsInLanes = false}},
    {"VectorRows",
        {.rowMasks = false,
            .vectorRows = true,
            .vectorHullSides = false,
            .shortHullsInLanes = false}},
    {"Both",
        {.rowMasks = true,
            .vectorRows = true,
            .vectorHullSides = false,
            .shortHullsInLanes = false}},
    {"VectorHullSides",
        {.rowMasks = false,
            .vectorRows = false,
            .vectorHullSides = true,
            .shortHullsInLanes = false}},
    {"ShortHullsInLanes",
        {.rowMasks = false,
            .vectorRows = false,
            .vectorHullSides = false,
            .shortHullsInLanes = true}},
    {"ShortHullsAndVectorRows",
        {.rowMasks = false,
            .vectorRows = true,
            .vectorHullSides = false,
            .shortHullsInLanes = true}},
    {"Every",
        {.rowMasks = true, .vectorRows = true, .vectorHullSides = true, .shortHullsInLanes = true}},
};

void expectSameAsReference(const MeasurerPaths& paths, const std::vector<ParticleRun>& runs)
{
    std::vector<BlobRun> blobRuns;
    for (const ParticleRun& run : runs)
        blobRuns.push_back({run.y, run.x0, run.x1 - 1});
    ParticleMeasurer measurer(paths);
    const test::reference::ReferenceFeret feret = test::reference::feretDiameters(runs);
    const double perimeter = test::reference::croftonPerimeter(runs);
    std::int64_t area = 0;
    for (const ParticleRun& run : runs)
        area += run.x1 - run.x0;
    // The runs out of raster order too (bottom row first), which no row pass may read as they
    // are, however many runs a row: the measurer sorts them.
    const std::vector<BlobRun> reversedRuns(blobRuns.rbegin(), blobRuns.rend());
    for (const ParticleMeasures& m : {measurer.measure(std::span<const ParticleRun>(runs), {}),
             measurer.measure(std::span<const BlobRun>(blobRuns), {}),
             measurer.measure(std::span<const BlobRun>(reversedRuns), {})}) {
        EXPECT_EQ(m.area, double(area));
        EXPECT_EQ(m.perimeter, perimeter);
        EXPECT_EQ(m.feretMax, feret.maximum);
        EXPECT_EQ(m.feretMin, feret.minimum);
        EXPECT_EQ(m.feretAngle, feret.angle);
    }
}

// Random pixels in a box `width` wide: many runs per row, holes, and some rows empty.
std::vector<ParticleRun> scatter(std::mt19937& random, int width, int height, double density)
{
    std::bernoulli_distribution on(density);
    PixelMask mask;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (on(random))
                mask.add(x - 20, y + 7);
    if (mask.yx.empty())
        mask.add(0, 0);
    return test::runsOf(mask);
}

// A comb `width` pixels wide: a full top row and teeth every other column, so that every row
// but the first has many runs and the first and last columns are both in it.
std::vector<ParticleRun> comb(int width, int height)
{
    PixelMask mask;
    for (int x = 0; x < width; ++x)
        mask.add(x, 0);
    for (int y = 1; y < height; ++y)
        for (int x = 0; x < width; x += 2)
            mask.add(x, y);
    mask.add(width - 1, height - 1);
    return test::runsOf(mask);
}

// A filled disc of `radius` at (cx, cy): one run per row.
std::vector<ParticleRun> discRuns(double cx, double cy, double radius)
{
    return test::runsOf(test::disc(cx, cy, radius));
}

class MeasurerPathsTest : public ::testing::TestWithParam<PathsCase> {
protected:
    void SetUp() override
    {
        const MeasurerPaths& paths = GetParam().paths;
        if ((paths.rowMasks && !cpuHasPopcount())
            || ((paths.vectorRows || paths.vectorHullSides || paths.shortHullsInLanes)
                && !cpuHasAvx512()))
            GTEST_SKIP() << GetParam().name << " does not run on this CPU";
    }
};

TEST_P(MeasurerPathsTest, MatchTheReferenceOnRandomScatters)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> width(1, 70), height(1, 30);
    std::uniform_real_distribution<double> density(0.2, 0.95);
    for (int shape = 0; shape < 2000; ++shape) {
        SCOPED_TRACE(shape);
        expectSameAsReference(
            GetParam().paths, scatter(random, width(random), height(random), density(random)));
        if (HasFailure())
            return;
    }
}

TEST_P(MeasurerPathsTest, MatchTheReferenceAroundTheMaskWidth)
{
    for (const int width : {1, 2, 3, 62, 63, 64, 65, 66, 129}) {
        SCOPED_TRACE(testing::Message() << "comb " << width << " wide");
        expectSameAsReference(GetParam().paths, comb(width, 5));
    }
    // Rows without runs inside the particle, and a row of one run 64 pixels long.
    expectSameAsReference(GetParam().paths, {{0, 0, 2}, {0, 5, 9}, {3, 1, 4}});
    expectSameAsReference(GetParam().paths, {{0, 0, 1}, {0, 3, 4}, {2, 0, 1}, {2, 3, 4}});
    expectSameAsReference(GetParam().paths, {{0, -3, 61}, {1, -3, 0}, {1, 2, 61}});
    expectSameAsReference(GetParam().paths, {{0, -3, 62}, {1, -3, 0}, {1, 2, 62}});
}

// One run per row, from one row to a few lane groups of 16 (the lane sums start at 2 runs, the
// hull's corner rows at 8, the short hulls end at 31), and runs that do not touch.
TEST_P(MeasurerPathsTest, MatchTheReferenceAroundTheLaneGroups)
{
    for (const int rows : {1, 2, 7, 8, 9, 10, 11, 12, 15, 16, 17, 27, 31, 32, 33, 48, 50}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        std::vector<ParticleRun> runs;
        for (int y = 0; y < rows; ++y)
            runs.push_back({y - 5, (y * 7) % 5 - 3, (y * 7) % 5 + 1 + y % 3});
        expectSameAsReference(GetParam().paths, runs);
        for (ParticleRun& run : runs)
            run = {run.y, run.x0 + 4 * run.y, run.x1 + 4 * run.y};
        expectSameAsReference(GetParam().paths, runs);
    }
    for (const double radius : {0.5, 3.0, 7.5, 8.2, 16.0, 40.3})
        expectSameAsReference(GetParam().paths, discRuns(0.3, 0.6, radius));
}

// One run per row whose sides are straight for many rows, vertical, at 45 degrees and steeper
// or flatter, so that most corner rows are not hull vertices and the few that are lie at the
// ends of the straight stretches: around the lanes' groups of 16 corner rows, the first and
// the last, and through the rows the bit masks hand on.
TEST_P(MeasurerPathsTest, MatchTheReferenceOnStraightSides)
{
    for (const int rows : {8, 9, 14, 15, 16, 17, 18, 30, 31, 32, 33, 47, 64}) {
        for (const int slope : {0, 1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << rows << " rows, slope " << slope);
            std::vector<ParticleRun> parallelogram, triangle, diamond, kinked;
            for (int y = 0; y < rows; ++y) {
                parallelogram.push_back({y + 3, slope * y - 7, slope * y + 4});
                triangle.push_back({y, -slope * y / 2, slope * y / 2 + 1});
                const int half = std::min(y, rows - 1 - y) * std::max(slope, 1);
                diamond.push_back({y - 9, -half, half + 1});
                // A side that turns once, in the middle of a lane group, and a step at the top.
                kinked.push_back({y, y < 2 ? 3 : 0, 10 + (y < rows / 2 ? slope * y : 0)});
            }
            for (const auto* runs : {&parallelogram, &triangle, &diamond, &kinked})
                expectSameAsReference(GetParam().paths, *runs);
            if (HasFailure())
                return;
        }
    }
    // A ring of 20 rows: several runs in its middle rows, the bit masks' rows of one run each.
    PixelMask ring;
    for (int y = -10; y < 10; ++y)
        for (int x = -10; x < 10; ++x)
            if (const int r2 = x * x + y * y; r2 >= 20 && r2 <= 90)
                ring.add(x, y);
    expectSameAsReference(GetParam().paths, test::runsOf(ring));
}

// Particles of one run per row around the limits of the hulls in lanes: sides of strictly
// convex ends, where more than 16 corners a side (one register) and then more than 32 (two)
// turn with the rows above and below, and hulls of more than 32 vertices; particles wider than
// the packed corners; and sides whose corners turn with their neighbours but not with corners
// further away, which only the later rounds drop.
TEST_P(MeasurerPathsTest, MatchTheReferenceAtTheShortHullsLimits)
{
    for (const int rows : {14, 15, 16, 17, 20, 29, 30, 31, 32, 33, 34, 40, 64, 96, 97}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        std::vector<ParticleRun> parabola, wide, wider, bumpy;
        for (int y = 0; y < rows; ++y) {
            const int fromMiddle = y - rows / 2;
            parabola.push_back({y, fromMiddle * fromMiddle, 1000 - fromMiddle * fromMiddle});
            wide.push_back({y, 2 * y, 16383 - y});
            wider.push_back({y, 2 * y - 1, 16383 - y});
            // Every other row a pixel further out: each outer corner turns with its
            // neighbours, most of them inside the hull all the same.
            bumpy.push_back({y, -(y % 2) - std::min(y, rows - 1 - y) / 3, 5 + y % 2});
        }
        for (const auto* runs : {&parabola, &wide, &wider, &bumpy})
            expectSameAsReference(GetParam().paths, *runs);
    }
}

// Coordinates near the +-2^30 contract: the lane sums of a particle this wide could overflow
// 32 bits, so the lanes hand it to the runs.
TEST_P(MeasurerPathsTest, MatchTheReferenceNearTheCoordinateContract)
{
    constexpr std::int32_t far = 1 << 30;
    expectSameAsReference(
        GetParam().paths, {{0, -far / 2, far / 2 - 1}, {1, -far / 2 + 1, far / 2}});
    expectSameAsReference(
        GetParam().paths, {{-far, -far / 2, -far / 2 + 3}, {-far + 1, far / 2 - 2, far / 2}});
    expectSameAsReference(GetParam().paths, {{far - 2, far - 5, far}, {far - 1, far - 4, far - 1}});
    std::vector<ParticleRun> tall;
    for (std::int32_t y = 0; y < 40; ++y)
        tall.push_back({far - 40 + y, -far / 2 + y, far / 2 - y});
    expectSameAsReference(GetParam().paths, tall);
}

INSTANTIATE_TEST_SUITE_P(Paths, MeasurerPathsTest, ::testing::ValuesIn(pathsCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
