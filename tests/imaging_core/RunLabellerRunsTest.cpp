// The runs that the labeller hands back (forEachRun), against the runs of the image counted
// pixel by pixel: each run's row and columns, in raster order, with a label whose particle
// exists. Its columns are found in the image again, by a look-up from the first column where
// runs are few per word and by cutting the rows again where they are many, so the cases cover
// both ways and the ends that are easy to get wrong: runs longer than one or two words, runs
// closed by the window or by a word's last bit, the widest image.
#include "BlobTestImages.h"
#include "PixelRuns.h"

#include "imaging/core/detection/RunLabeller.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace qel {
namespace {

using test::PixelRun;

std::vector<PixelRun> runsPixelByPixel(const ImageData& image, const PixelWindow& window)
{
    std::vector<PixelRun> runs;
    for (int y = window.top; y <= window.bottom; ++y)
        for (const PixelRun& run : test::runsOfRowPixelByPixel(image, window, true, y))
            runs.push_back(run);
    return runs;
}

struct RunsCase {
    const char* name;
    ImageData (*image)();
    PixelWindow window;
    friend void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }
};

// Few runs per word: a look-up from each run's first column.
ImageData longRuns()
{
    ImageData image(300, 6, 1);
    const PixelRun white[] = {{0, 0, 299}, {1, 10, 73}, {1, 75, 139}, {2, 63, 63}, {2, 64, 191},
        {3, 1, 64}, {3, 130, 255}, {4, 200, 299}, {5, 5, 5}, {5, 128, 128}};
    test::paintRuns(image, white);
    return image;
}

// Runs that start on a word's first bit and fill the word where the window ends: their end is
// the window's, and nothing past the row may be read to find it (the next row begins with
// object pixels, and the last row's next word lies past the image).
ImageData runsFillingTheLastWord()
{
    ImageData image(128, 3, 1);
    const PixelRun white[] = {{0, 64, 127}, {1, 0, 3}, {1, 70, 127}, {2, 0, 0}, {2, 64, 127}};
    test::paintRuns(image, white);
    return image;
}

// The widest image there can be: its columns use all 15 bits below the 16 that keep them.
ImageData widestRows()
{
    ImageData image(ImageData::maxSide, 5, 1);
    const PixelRun white[] = {{0, 0, 3}, {0, 32700, 32767}, {1, 16383, 32767}, {2, 32767, 32767},
        {3, 1000, 32000}, {4, 32704, 32766}};
    test::paintRuns(image, white);
    return image;
}

// Many runs per word: the rows are cut again.
ImageData noise()
{
    return test::testimages::randomNoise(256, 40, 0.5, 9);
}
ImageData sparseNoise()
{
    return test::testimages::randomNoise(256, 40, 0.03, 10);
}

class RunLabellerRuns : public ::testing::TestWithParam<std::tuple<RunsCase, int>> { };

TEST_P(RunLabellerRuns, AreTheImagesRunsInRasterOrder)
{
    const auto& [c, threads] = GetParam();
    const ImageData image = c.image();
    RunLabeller labeller;
    labeller.setStriping(threads, 1);
    labeller.label(image, c.window, true, BlobScanOrder(0));

    std::vector<PixelRun> got;
    bool labelsHold = true;
    labeller.forEachRun([&](std::int32_t y, const LabelledRun& run, std::uint32_t label) {
        got.push_back({y, run.first, run.last});
        labelsHold = labelsHold && run.label == label && label < labeller.labelCount()
            && labeller.particleOfLabel(label) < labeller.particles().size();
    });
    EXPECT_EQ(got, runsPixelByPixel(image, c.window));
    EXPECT_TRUE(labelsHold);
}

TEST_P(RunLabellerRuns, LabelsAloneAreThoseOfTheRunsStripeByStripe)
{
    const auto& [c, threads] = GetParam();
    const ImageData image = c.image();
    RunLabeller labeller;
    labeller.setStriping(threads, 1);
    labeller.label(image, c.window, true, BlobScanOrder(0));

    std::vector<std::uint32_t> ofRuns, alone;
    for (std::size_t s = 0; s < labeller.stripeCount(); ++s) {
        labeller.forEachRunOfStripe(s, [&](std::int32_t, const LabelledRun&, std::uint32_t label) {
            ofRuns.push_back(label);
        });
        labeller.forEachRunLabelOfStripe(s, [&](std::uint32_t label) { alone.push_back(label); });
        EXPECT_EQ(alone.size(), ofRuns.size()) << "stripe " << s;
    }
    EXPECT_EQ(alone, ofRuns);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunLabellerRuns,
    ::testing::Combine(
        ::testing::Values(RunsCase {"LongRunsWholeImage", longRuns, {0, 0, 299, 5}},
            RunsCase {"LongRunsClosedByTheWindow", longRuns, {3, 1, 191, 5}},
            RunsCase {"LongRunsWindowEndingAtAWordsLastBit", longRuns, {0, 0, 255, 5}},
            RunsCase {"RunsFillingTheLastWord", runsFillingTheLastWord, {0, 0, 127, 2}},
            RunsCase {"WidestRows", widestRows, {0, 0, ImageData::maxSide - 1, 4}},
            RunsCase {
                "WidestRowsWindowFromColumnOne", widestRows, {1, 0, ImageData::maxSide - 1, 4}},
            RunsCase {"Noise", noise, {0, 0, 255, 39}},
            RunsCase {"NoiseInsideAWindow", noise, {7, 3, 200, 38}},
            RunsCase {"SparseNoise", sparseNoise, {0, 0, 255, 39}}),
        ::testing::Values(1, 3)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "On"
            + std::to_string(std::get<1>(info.param)) + "Threads";
    });

// A labelling that the budget refuses leaves nothing of the one before it to be visited.
TEST(RunLabellerRefusal, LeavesNoRunsToVisit)
{
    const ImageData image = noise();
    const PixelWindow whole {0, 0, 255, 39};
    RunLabeller labeller;
    labeller.setStriping(3, 1);
    labeller.label(image, whole, true, BlobScanOrder(0));
    labeller.releaseMemory();
    labeller.budget().setLimit(1024);
    EXPECT_THROW(labeller.label(image, whole, true, BlobScanOrder(0)), MemoryBudgetExceeded);
    EXPECT_EQ(labeller.stripeCount(), 0u);
    std::size_t visited = 0;
    labeller.forEachRun([&](std::int32_t, const LabelledRun&, std::uint32_t) { ++visited; });
    EXPECT_EQ(visited, 0u);
}

} // namespace
} // namespace qel
