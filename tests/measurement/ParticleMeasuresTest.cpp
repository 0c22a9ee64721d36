/*
 * Tests ParticleMeasurer in three ways: against slow computations on the same pixels, against
 * values known from geometry, and against itself with the runs in another order or form. Each
 * shape starts as a PixelMask, which runsOf turns into the runs that the measurer reads. The slow
 * helpers work on the mask itself, so an error in the run-based code does not reach the expected
 * values. Named shapes come from tables, and a loop over random walks adds many small irregular
 * ones.
 */
#include "measurement/ParticleMeasures.h"

#include "tests/measurement/PixelMask.h"
#include "tests/measurement/SlowMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>

namespace qel {
namespace {

using test::PixelMask;

// The mask is built inside the test by calling make, so the table holds only recipes for shapes.
// The name becomes part of the test's name, where GoogleTest accepts only unique names of letters,
// digits and underscores.
struct MaskCase {
    const char* name;
    std::function<PixelMask()> make;
    friend void PrintTo(const MaskCase& row, std::ostream* os) { *os << row.name; }
};

// Rows count downwards while angles count upwards, so a line stepping by (1, -1) is the one at 45
// degrees and (1, 1) the one at 135.
const MaskCase maskCases[] = {
    {"SinglePixel", [] { return test::line(1, 1, 0); }},
    {"Domino", [] { return test::line(2, 1, 0); }},
    {"LineAt0", [] { return test::line(17, 1, 0); }},
    {"LineAt90", [] { return test::line(13, 0, 1); }},
    {"LineAt45", [] { return test::line(11, 1, -1); }},
    {"LineAt135", [] { return test::line(9, 1, 1); }},
    {"SteepLine", [] { return test::lineTo(7, -23); }},
    {"ShallowLine", [] { return test::lineTo(-31, 9); }},
    {"Square",
        [] {
            return test::maskFromRows({"#####", "#####", "#####", "#####", "#####"});
        }},
    {"Rectangle",
        [] {
            return test::maskFromRows({"######", "######", "######"});
        }},
    {"LShape",
        [] {
            return test::maskFromRows({"#...", "#...", "#...", "####"});
        }},
    {"Cross",
        [] {
            return test::maskFromRows({"..#..", "..#..", "#####", "..#..", "..#.."});
        }},
    {"DiagonalTouch",
        [] {
            // The two squares share only a corner, so no run of one overlaps a run of the other in
            // x.
            return test::maskFromRows({"##..", "##..", "..##", "..##"});
        }},
    {"CShape",
        [] {
            return test::maskFromRows({"#####", "#....", "#....", "#....", "#####"});
        }},
    {"DiamondRing",
        [] {
            // This ring closes only through diagonal steps. Its middle is a hole only if the
            // background cannot slip between two diagonal neighbours.
            return test::maskFromRows(
                {"...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..."});
        }},
    {"NestedRings",
        [] {
            // Two rings and a single pixel, none touching another. Filling the outer ring takes in
            // everything inside it, so the filled area is 9 * 9 = 81.
            return test::maskFromRows({"#########", "#.......#", "#.#####.#", "#.#...#.#",
                "#.#.#.#.#", "#.#...#.#", "#.#####.#", "#.......#", "#########"});
        }},
    {"Chessboard", [] { return test::chessboard(7); }},
    {"Disc", [] { return test::disc(0, 0, 12); }},
    {"DiscOffCentre", [] { return test::disc(0.3, 0.45, 9.7); }},
    {"Ring", [] { return test::disc(0, 0, 12, 7); }},
    {"ThinRing", [] { return test::disc(0, 0, 10, 9); }},
    // A disc centred on the image's corner pixel keeps only its quarter inside the image.
    {"CutAtImageCorner",
        [] {
            PixelMask quarter;
            for (const auto& [y, x] : test::disc(0, 0, 11).yx)
                if (x >= 0 && y >= 0)
                    quarter.add(x, y);
            return quarter;
        }},
    {"FarFromTheOrigin", [] { return test::disc(0, 0, 6, 2).shifted(70000, 40000); }},
    {"RandomWalk1", [] { return test::randomWalk(1, 150); }},
    {"RandomWalk2", [] { return test::randomWalk(2, 300); }},
    {"RandomWalk3", [] { return test::randomWalk(3, 400); }},
    {"RandomWalk4", [] { return test::randomWalk(4, 80); }},
};

class MeasuresAgainstDefinitionsTest : public ::testing::TestWithParam<MaskCase> { };

// The sampled width is at least the true minimum, and at most the minimum plus the change of
// the width over half a step (the width changes by at most the diameter per radian).
void expectMinimumWidthWithinSampling(const PixelMask& mask, double feretMin, double feretMax)
{
    // The step is in degrees, hence the pi / 180 below. For a largest diameter of 25 the allowance
    // is 25 * 0.01 * pi / 180, about 0.0044 pixels. The extra 1e-9 absorbs rounding.
    constexpr double step = 0.01;
    const double sampled = test::sampledMinimumWidth(mask, step);
    EXPECT_LE(feretMin, sampled + 1e-9);
    EXPECT_GE(feretMin, sampled - feretMax * step * std::numbers::pi / 180 - 1e-9);
}

TEST_P(MeasuresAgainstDefinitionsTest, MatchTheSlowComputation)
{
    const PixelMask mask = GetParam().make();
    ParticleMeasurer measurer;
    const ParticleMeasures m = measurer.measure(test::runsOf(mask), {});

    // The area is a count of pixels and must be exact. The values that go through roots, angles or
    // long sums get a tolerance, because the two computations round differently.
    EXPECT_EQ(m.area, double(mask.yx.size()));
    EXPECT_DOUBLE_EQ(m.ecd, std::sqrt(4 * double(mask.yx.size()) / std::numbers::pi));
    const test::SlowFeret feret = test::slowFeretMaximum(mask);
    EXPECT_DOUBLE_EQ(m.feretMax, feret.maximum);
    EXPECT_NEAR(m.feretAngle, feret.angle, 1e-9);
    expectMinimumWidthWithinSampling(mask, m.feretMin, m.feretMax);
    // The tolerance grows with the perimeter, as the rounding error of a sum does.
    EXPECT_NEAR(m.perimeter, test::slowCroftonPerimeter(mask), 1e-9 * m.perimeter);
    // The mask's left and right are both columns that hold pixels, hence the + 1: a domino in
    // columns 0 and 1 is 2 wide.
    EXPECT_EQ(m.boxWidth, mask.right() - mask.left() + 1);
    EXPECT_EQ(m.boxHeight, mask.bottom() - mask.top() + 1);
}

TEST_P(MeasuresAgainstDefinitionsTest, FilledHolesMatchTheFloodFill)
{
    const PixelMask mask = GetParam().make();
    const PixelMask filled = test::slowFilled(mask);
    ParticleMeasurer measurer;
    // Holes are filled by the measurer here and by the flood fill beforehand in the next call.
    // Both calls share one measurer, so anything left over from the first would show in the
    // second.
    const ParticleMeasures m = measurer.measure(test::runsOf(mask), {.fillHoles = true});
    const ParticleMeasures expected = measurer.measure(test::runsOf(filled), {});

    EXPECT_EQ(m.area, double(filled.yx.size()));
    EXPECT_NEAR(m.perimeter, test::slowCroftonPerimeter(filled), 1e-9 * m.perimeter);
    EXPECT_DOUBLE_EQ(m.feretMax, expected.feretMax);
    EXPECT_DOUBLE_EQ(m.feretMin, expected.feretMin);
    EXPECT_DOUBLE_EQ(m.feretAngle, expected.feretAngle);
}

// The analyser's runs come in raster order, but nothing in the measures may depend on it.
TEST_P(MeasuresAgainstDefinitionsTest, DoNotDependOnTheOrderOfTheRuns)
{
    const PixelMask mask = GetParam().make();
    auto runs = test::runsOf(mask);
    ParticleMeasurer measurer;
    const ParticleMeasures inOrder = measurer.measure(runs, {.fillHoles = true});
    // The fixed seed gives the same shuffle on each run of one build. The comparisons below are
    // exact, so even a sum whose rounding depends on the order of the runs fails.
    std::shuffle(runs.begin(), runs.end(), std::mt19937(7));
    const ParticleMeasures shuffled = measurer.measure(runs, {.fillHoles = true});
    EXPECT_EQ(shuffled.area, inOrder.area);
    EXPECT_EQ(shuffled.perimeter, inOrder.perimeter);
    EXPECT_EQ(shuffled.feretMax, inOrder.feretMax);
    EXPECT_EQ(shuffled.feretMin, inOrder.feretMin);
    EXPECT_EQ(shuffled.feretAngle, inOrder.feretAngle);

    std::vector<BlobRun> blobRuns;
    // A ParticleRun ends one past its last pixel, a BlobRun on it: pixels 3 to 5 are {y, 3, 6} in
    // the first and {y, 3, 5} in the second. The runs are still shuffled, so this form is tested
    // out of order too.
    for (const ParticleRun& run : runs)
        blobRuns.push_back({run.y, run.x0, run.x1 - 1});
    const ParticleMeasures fromAnalyser = measurer.measure(blobRuns, {.fillHoles = true});
    EXPECT_EQ(fromAnalyser.area, inOrder.area);
    EXPECT_EQ(fromAnalyser.perimeter, inOrder.perimeter);
    EXPECT_EQ(fromAnalyser.feretMin, inOrder.feretMin);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MeasuresAgainstDefinitionsTest, ::testing::ValuesIn(maskCases),
    [](const auto& info) { return std::string(info.param.name); });

// Values that follow from geometry alone.
struct KnownCase {
    const char* name;
    std::function<PixelMask()> make;
    double feretMax;
    double feretMin;
    double feretAngle;
    // Zero means that the case gives no expected perimeter, and the test then leaves it unchecked.
    double perimeter;
    friend void PrintTo(const KnownCase& row, std::ostream* os) { *os << row.name; }
};

class KnownMeasuresTest : public ::testing::TestWithParam<KnownCase> { };

TEST_P(KnownMeasuresTest, AreAsGeometrySays)
{
    const KnownCase& row = GetParam();
    ParticleMeasurer measurer;
    const ParticleMeasures m = measurer.measure(test::runsOf(row.make()), {});
    EXPECT_NEAR(m.feretMax, row.feretMax, 1e-12);
    EXPECT_NEAR(m.feretMin, row.feretMin, 1e-12);
    EXPECT_NEAR(m.feretAngle, row.feretAngle, 1e-9);
    if (row.perimeter > 0) {
        EXPECT_NEAR(m.perimeter, row.perimeter, 1e-12);
    }
}

const double degreesOf = 180 / std::numbers::pi;

// Diameters run between the corners of pixel squares, not their centres, so a single pixel
// measures sqrt(2) by 1. Ten pixels in a row form a 10 by 1 box with diagonal sqrt(101), at
// atan2(1, 10), about 5.7 degrees. Ten pixels along a diagonal span a 10 by 10 box, hence
// sqrt(200), and are sqrt(2) wide across.
INSTANTIATE_TEST_SUITE_P(Cases, KnownMeasuresTest,
    ::testing::Values(
        // The two diagonals of a square tie; the smaller angle is 45.
        KnownCase {"SinglePixel", [] { return test::line(1, 1, 0); }, std::sqrt(2.0), 1, 45,
            std::numbers::pi / 2 * (1 + 1 / std::sqrt(2.0))},
        KnownCase {"Square",
            [] {
                return test::maskFromRows({"###", "###", "###"});
            },
            std::sqrt(18.0), 3, 45, 0},
        // Corner pairs (0, 1)-(10, 0) and (0, 0)-(10, 1): the first runs up to the right.
        KnownCase {"LineAt0", [] { return test::line(10, 1, 0); }, std::sqrt(101.0), 1,
            std::atan2(1.0, 10.0) * degreesOf, 0},
        KnownCase {"LineAt90", [] { return test::line(10, 0, 1); }, std::sqrt(101.0), 1,
            std::atan2(10.0, 1.0) * degreesOf, 0},
        KnownCase {"LineUpToTheRight", [] { return test::line(10, 1, -1); }, std::sqrt(200.0),
            std::sqrt(2.0), 45, 0},
        KnownCase {"LineDownToTheRight", [] { return test::line(10, 1, 1); }, std::sqrt(200.0),
            std::sqrt(2.0), 135, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A digital disc of radius r: its Feret diameters within a pixel of 2r, its circularity near 1.
// Its pixels are those whose centres lie within r - 1/2 of its centre, so that their squares
// reach out to r along the axes (the squares of the pixels whose centres lie within r reach
// half a pixel further on every side).
class DiscTest : public ::testing::TestWithParam<double> { };

TEST_P(DiscTest, IsRoundAndTwoRadiiAcross)
{
    const double r = GetParam();
    ParticleMeasurer measurer;
    // For r = 50.5 the centres reach out to 50 on each axis, so the squares span 101 pixels,
    // exactly 2r.
    const ParticleMeasures m = measurer.measure(test::runsOf(test::disc(0, 0, r - 0.5)), {});
    EXPECT_NEAR(m.feretMax, 2 * r, 1.0);
    EXPECT_NEAR(m.feretMin, 2 * r, 1.0);
    EXPECT_NEAR(m.circularity, 1.0, 0.02);
    EXPECT_NEAR(m.aspectRatio, 1.0, 0.06);
}

// A test name cannot hold a decimal point, so the radius is cut to an integer and 50.5 becomes
// R50. Radii that share their whole part would clash.
INSTANTIATE_TEST_SUITE_P(Radii, DiscTest, ::testing::Values(8.0, 20.0, 50.5, 200.0),
    [](const auto& info) { return "R" + std::to_string(int(info.param)); });

TEST(ScaledMeasuresTest, AreasScaleByTheSquareAndLengthsByTheScale)
{
    ParticleMeasurer measurer;
    // Four pixels in a row make a 4 by 1 box: at 0.5 micrometres per pixel the area is 4 * 0.25 =
    // 1, the longest diameter sqrt(17) * 0.5 and the shortest 0.5.
    const ParticleMeasures m = measurer.measure(test::runsOf(test::line(4, 1, 0)), {});
    const ScaledParticleMeasures um = scaledMeasures(m, 0.5);
    EXPECT_DOUBLE_EQ(um.areaUm2, 1.0);
    EXPECT_DOUBLE_EQ(um.ecdUm, m.ecd * 0.5);
    EXPECT_DOUBLE_EQ(um.feretMaxUm, std::sqrt(17.0) * 0.5);
    EXPECT_DOUBLE_EQ(um.feretMinUm, 0.5);
    EXPECT_DOUBLE_EQ(um.perimeterUm, m.perimeter * 0.5);
}

// Many small random shapes, where parallel hull edges and equally long corner pairs are common.
TEST(RandomShapesTest, MatchTheSlowComputation)
{
    // One measurer serves all 600 shapes, so a buffer not reset between particles would spoil a
    // later result.
    ParticleMeasurer measurer;
    for (unsigned seed = 100; seed < 700; ++seed) {
        // Walks have 1 to 40 steps: seed 100 gives 100 % 40 + 1 = 21. A step may stand still or
        // return to an earlier pixel, so the mask can hold fewer pixels than the walk has
        // positions.
        const PixelMask mask = test::randomWalk(seed, int(seed % 40) + 1);
        // The trace adds the seed to a failure's message, enough to rebuild the shape. The ASSERT
        // checks stop at the first shape that fails.
        SCOPED_TRACE(seed);
        const ParticleMeasures m = measurer.measure(test::runsOf(mask), {});
        const test::SlowFeret feret = test::slowFeretMaximum(mask);
        ASSERT_DOUBLE_EQ(m.feretMax, feret.maximum);
        ASSERT_NEAR(m.feretAngle, feret.angle, 1e-9);
        ASSERT_NEAR(m.perimeter, test::slowCroftonPerimeter(mask), 1e-9 * m.perimeter);
        const ParticleMeasures filled = measurer.measure(test::runsOf(mask), {.fillHoles = true});
        ASSERT_EQ(filled.area, double(test::slowFilled(mask).yx.size()));
    }
}

} // namespace
} // namespace qel
