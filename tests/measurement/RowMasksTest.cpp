// The row pass on bit masks of the rows against the first, plain implementation, bit for bit,
// with the masks and without (the portable row pass): particles with several runs in a row,
// around the masks' width of 64 pixels, and rows without runs between rows with runs (which
// the masks leave to the row pass on runs).

#include "measurement/RowMasks.h"
#include "measurement/ParticleMeasures.h"

#include "tests/measurement/PixelMask.h"
#include "tests/measurement/ReferenceMeasures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qel {
namespace {

using test::PixelMask;

void expectSameAsReference(bool rowMasks, const std::vector<ParticleRun>& runs)
{
    std::vector<BlobRun> blobRuns;
    for (const ParticleRun& run : runs)
        blobRuns.push_back({run.y, run.x0, run.x1 - 1});
    ParticleMeasurer measurer({.rowMasks = rowMasks});
    const test::reference::ReferenceFeret feret = test::reference::feretDiameters(runs);
    const double perimeter = test::reference::croftonPerimeter(runs);
    std::int64_t area = 0;
    for (const ParticleRun& run : runs)
        area += run.x1 - run.x0;
    for (const ParticleMeasures& m : {measurer.measure(std::span<const ParticleRun>(runs), {}),
             measurer.measure(std::span<const BlobRun>(blobRuns), {})}) {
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

class RowMasksTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !cpuHasPopcount())
            GTEST_SKIP() << "no popcount on this CPU";
    }
};

TEST_P(RowMasksTest, MatchTheReferenceOnRandomScatters)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> width(1, 70), height(1, 30);
    std::uniform_real_distribution<double> density(0.2, 0.95);
    for (int shape = 0; shape < 2000; ++shape) {
        SCOPED_TRACE(shape);
        expectSameAsReference(
            GetParam(), scatter(random, width(random), height(random), density(random)));
        if (HasFailure())
            return;
    }
}

TEST_P(RowMasksTest, MatchTheReferenceAroundTheMaskWidth)
{
    for (const int width : {1, 2, 3, 62, 63, 64, 65, 66, 129}) {
        SCOPED_TRACE(testing::Message() << "comb " << width << " wide");
        expectSameAsReference(GetParam(), comb(width, 5));
    }
    // Rows without runs inside the particle, and a row of one run 64 pixels long.
    expectSameAsReference(GetParam(), {{0, 0, 2}, {0, 5, 9}, {3, 1, 4}});
    expectSameAsReference(GetParam(), {{0, -3, 61}, {1, -3, 0}, {1, 2, 61}});
    expectSameAsReference(GetParam(), {{0, -3, 62}, {1, -3, 0}, {1, 2, 62}});
}

INSTANTIATE_TEST_SUITE_P(Paths, RowMasksTest, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "RowMasks" : "Runs"); });

} // namespace
} // namespace qel
