// The tuned measures against their first, plainer implementation, bit for bit, on many random
// shapes: any restructuring of the passes, the hull or the calipers must leave every double
// as it was.

#include "measurement/CroftonPerimeter.h"
#include "measurement/FeretDiameters.h"
#include "measurement/ParticleMeasures.h"

#include "tests/measurement/PixelMask.h"
#include "tests/measurement/ReferenceMeasures.h"
#include "tests/measurement/SlowMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

namespace qel {
namespace {

using test::PixelMask;

// A filled ellipse of random size, elongation and direction, like the benchmark's particles.
PixelMask randomEllipse(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double a = 0.5 + 30 * unit(random), b = 0.5 + a * unit(random);
    const double angle = std::numbers::pi * unit(random), c = std::cos(angle), s = std::sin(angle);
    const double cx = unit(random), cy = unit(random);
    PixelMask mask;
    const auto reach = std::int64_t(std::ceil(a)) + 1;
    for (std::int64_t y = -reach; y <= reach; ++y)
        for (std::int64_t x = -reach; x <= reach; ++x) {
            const double dx = double(x) - cx, dy = double(y) - cy;
            const double u = (c * dx + s * dy) / a, v = (-s * dx + c * dy) / b;
            if (u * u + v * v <= 1)
                mask.add(x, y);
        }
    if (mask.yx.empty())
        mask.add(0, 0);
    return mask;
}

// Scattered pixels in a small box: many runs per row, holes, and rows without pixels between
// rows with pixels (which the analyser never gives, but the measures accept).
PixelMask randomScatter(std::mt19937& random)
{
    std::uniform_int_distribution<int> size(1, 14);
    const int width = size(random), height = size(random);
    std::bernoulli_distribution on(std::uniform_real_distribution<double>(0.1, 0.9)(random));
    PixelMask mask;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (on(random))
                mask.add(x, y);
    if (mask.yx.empty())
        mask.add(0, 0);
    return mask;
}

// A thin straight segment from the origin in a random direction, up to 35 pixels across and
// down: its longest pairs point every way around the reach where the directions' degrees stop
// being looked up and start being computed.
PixelMask randomSegment(std::mt19937& random)
{
    std::uniform_int_distribution<int> across(-35, 35), down(0, 35);
    const int ex = across(random), ey = down(random);
    const int steps = std::max(std::abs(ex), ey);
    PixelMask mask;
    for (int k = 0; k <= steps; ++k) {
        const double t = steps == 0 ? 0 : double(k) / steps;
        mask.add(std::int64_t(std::lround(t * ex)), std::int64_t(std::lround(t * ey)));
    }
    return mask;
}

struct ShapeFamily {
    const char* name;
    std::function<PixelMask(std::mt19937&, unsigned seed)> make;
    friend void PrintTo(const ShapeFamily& row, std::ostream* os) { *os << row.name; }
};

const ShapeFamily families[] = {
    {"Ellipses", [](std::mt19937& random, unsigned) { return randomEllipse(random); }},
    {"RandomWalks",
        [](std::mt19937&, unsigned seed) { return test::randomWalk(seed, int(seed % 200) + 1); }},
    {"Scatters", [](std::mt19937& random, unsigned) { return randomScatter(random); }},
    {"Segments", [](std::mt19937& random, unsigned) { return randomSegment(random); }},
};

class MeasuresMatchReferenceTest : public ::testing::TestWithParam<ShapeFamily> { };

void expectSameAsReference(const ParticleMeasures& m, std::span<const ParticleRun> runs)
{
    const test::reference::ReferenceFeret feret = test::reference::feretDiameters(runs);
    EXPECT_EQ(m.feretMax, feret.maximum);
    EXPECT_EQ(m.feretMin, feret.minimum);
    EXPECT_EQ(m.feretAngle, feret.angle);
    EXPECT_EQ(m.perimeter, test::reference::croftonPerimeter(runs));
}

TEST_P(MeasuresMatchReferenceTest, EveryMeasureIsTheSameDouble)
{
    std::mt19937 random(2024);
    ParticleMeasurer measurer;
    FeretCalipers calipers;
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE(seed);
        const PixelMask mask = GetParam().make(random, seed);
        const std::vector<ParticleRun> runs = test::runsOf(mask);
        std::vector<BlobRun> blobRuns;
        for (const ParticleRun& run : runs)
            blobRuns.push_back({run.y, run.x0, run.x1 - 1});

        const ParticleMeasures own = measurer.measure(std::span<const ParticleRun>(runs), {});
        const ParticleMeasures inPlace = measurer.measure(std::span<const BlobRun>(blobRuns), {});
        expectSameAsReference(own, runs);
        expectSameAsReference(inPlace, runs);
        EXPECT_EQ(inPlace.area, double(mask.yx.size()));

        const FeretDiameters alone = calipers.measure(runs);
        EXPECT_EQ(alone.maximum, own.feretMax);
        EXPECT_EQ(alone.minimum, own.feretMin);
        EXPECT_EQ(alone.angle, own.feretAngle);
        EXPECT_EQ(croftonPerimeter(runs), own.perimeter);

        const ParticleMeasures filled
            = measurer.measure(std::span<const BlobRun>(blobRuns), {.fillHoles = true});
        expectSameAsReference(filled, test::runsOf(test::slowFilled(mask)));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MeasuresMatchReferenceTest, ::testing::ValuesIn(families),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
