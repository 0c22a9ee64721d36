// The count that sizes the labeller's tables before it labels: runs, the runs that open a
// provisional label (touching no run of the row above, diagonals included) and the widest row,
// against a pixel-by-pixel count. A count too low would let the labeller write past its tables,
// so the cases sit where the word-at-a-time count can go wrong: touches across word borders,
// runs closed by the window or by the row's last bit, pixels just outside the window.
#include "BlobTestImages.h"

#include "PixelRuns.h"

#include "imaging/core/detection/RunCensus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace qel {
namespace {

using test::PixelRun;

RunCensus countedPixelByPixel(
    const ImageData& image, const PixelWindow& window, bool objectIsWhite, int top, int rows)
{
    RunCensus census;
    std::vector<PixelRun> above;
    for (int y = top; y < top + rows; ++y) {
        const std::vector<PixelRun> runs
            = test::runsOfRowPixelByPixel(image, window, objectIsWhite, y);
        for (const PixelRun& run : runs) {
            const bool touches = std::any_of(above.begin(), above.end(), [&](const PixelRun& a) {
                return a.first <= run.last + 1 && run.first <= a.last + 1;
            });
            if (!touches)
                ++census.newLabels;
        }
        census.runs += runs.size();
        census.widestRow = std::max(census.widestRow, runs.size());
        above = runs;
    }
    return census;
}

void expectCensusAsCounted(
    const ImageData& image, const PixelWindow& window, bool objectIsWhite, int top, int rows)
{
    const RunCensus want = countedPixelByPixel(image, window, objectIsWhite, top, rows);
    const RunCensus got = runCensusOf(
        image, top, rows, WindowRowWords(window, objectIsWhite ? 0 : ~std::uint64_t(0)));
    EXPECT_EQ(got.runs, want.runs);
    EXPECT_EQ(got.newLabels, want.newLabels);
    EXPECT_EQ(got.widestRow, want.widestRow);
}

struct CensusCase {
    const char* name;
    int width;
    PixelWindow window; // rows 0 and 1 unless it says otherwise
    std::vector<PixelRun> white;
    std::size_t newLabels; // what the case is about, also checked against the pixel count
    friend void PrintTo(const CensusCase& c, std::ostream* os) { *os << c.name; }
};

class RunCensusCase : public ::testing::TestWithParam<CensusCase> { };

TEST_P(RunCensusCase, CountsAsPixelByPixel)
{
    const CensusCase& c = GetParam();
    ImageData image(c.width, 2, 1);
    test::paintRuns(image, c.white);
    expectCensusAsCounted(image, c.window, true, c.window.top, 2);
    const RunCensus got = runCensusOf(image, c.window.top, 2, WindowRowWords(c.window, 0));
    EXPECT_EQ(got.newLabels, c.newLabels);
}

const PixelWindow wide128 {0, 0, 127, 1};
const PixelWindow wide200 {0, 0, 199, 1};

INSTANTIATE_TEST_SUITE_P(Cases, RunCensusCase,
    ::testing::Values(
        CensusCase {"DiagonalIntoTheNextWord", 128, wide128, {{0, 63, 63}, {1, 64, 64}}, 1},
        CensusCase {"DiagonalIntoTheWordBefore", 128, wide128, {{0, 64, 64}, {1, 63, 63}}, 1},
        CensusCase {"OneColumnApartIsNoTouch", 128, wide128, {{0, 62, 62}, {1, 64, 64}}, 2},
        CensusCase {"RunEndingAtTheRowsLastBit", 128, wide128, {{0, 127, 127}, {1, 100, 127}}, 1},
        CensusCase {
            "RunAcrossWordsTouchedOnlyAtItsEnd", 200, wide200, {{0, 131, 131}, {1, 10, 130}}, 1},
        CensusCase {"RunTouchedTwiceCountsOnce", 200, wide200,
            {{0, 5, 5}, {0, 70, 70}, {0, 150, 190}, {1, 0, 199}}, 3},
        CensusCase {"TouchedAndUntouchedRunsInOneWord", 128, wide128,
            {{0, 3, 4}, {1, 0, 1}, {1, 5, 6}, {1, 9, 9}, {1, 20, 60}}, 4},
        CensusCase {
            "RunClosedByTheWindowMidWord", 200, {10, 0, 100, 1}, {{0, 100, 110}, {1, 90, 120}}, 1},
        CensusCase {
            "TouchOnlyOutsideTheWindowLeft", 200, {65, 0, 199, 1}, {{0, 64, 64}, {1, 65, 70}}, 1},
        CensusCase {"TouchOnlyOutsideTheWindowRight", 200, {0, 0, 127, 1},
            {{0, 128, 128}, {1, 120, 127}}, 1},
        CensusCase {"EmptyRows", 200, wide200, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Seeded noise at densities on both sides of the percolation point, whole images and windows
// whose sides fall inside words, white and black objects, bands that start below the top.
TEST(RunCensusRandom, CountsAsPixelByPixelOnSeededImages)
{
    std::uint32_t seed = 1;
    for (int width : {1, 63, 64, 65, 130, 300})
        for (double density : {0.1, 0.5, 0.9})
            for (bool objectIsWhite : {true, false}) {
                ++seed;
                SCOPED_TRACE("width " + std::to_string(width) + " density "
                    + std::to_string(density) + " seed " + std::to_string(seed));
                const ImageData image = test::testimages::randomNoise(width, 23, density, seed);
                const PixelWindow whole {0, 0, width - 1, 22};
                expectCensusAsCounted(image, whole, objectIsWhite, 0, 23);
                const PixelWindow inside {width / 5, 3, width - 1 - width / 7, 20};
                expectCensusAsCounted(image, inside, objectIsWhite, 5, 16);
            }
}

} // namespace
} // namespace qel
