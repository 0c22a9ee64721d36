// The analyser against the flood-fill reference: hard fixtures under every combination of
// object colour, Arrange order, window, WindowTouch and area limits around a particle's area,
// and seeded random images.

#include "BlobTestImages.h"
#include "ReferenceLabeller.h"

#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

QelRect rectOf(double x1, double y1, double x2, double y2)
{
    QelRect r;
    r.X1(x1);
    r.Y1(y1);
    r.X2(x2);
    r.Y2(y2);
    return r;
}

struct NamedWindow {
    const char* name;
    QelRect rect;
};

// Windows for an image of w x h: the whole image, one inside it (corners given in reverse
// order, fractional coordinates), one crossing its left and bottom border, one outside it.
std::vector<NamedWindow> windowsFor(int w, int h)
{
    return {
        {"whole", rectOf(-1, -1, -1, -1)},
        {"inside", rectOf(w * 0.8 + 0.4, h * 0.9, w * 0.2 - 0.3, h * 0.2 + 0.5)},
        {"crossing", rectOf(-3.5, h / 2.0, w / 2.0, h + 10.0)},
        {"outside", rectOf(w + 1.0, 0, w + 5.0, h)},
    };
}

std::string describe(const reference::Settings& s, const char* windowName)
{
    return "colour " + std::to_string(s.objectColor) + ", arrange " + std::to_string(s.arrange)
        + ", window " + windowName + ", touch " + std::to_string(s.windowTouch) + ", area "
        + std::to_string(s.minArea) + ".." + std::to_string(s.maxArea);
}

std::vector<reference::Pixel> pixelsOfRuns(std::span<const BlobRun> runs)
{
    std::vector<reference::Pixel> pixels;
    for (const BlobRun& run : runs)
        for (int x = run.first; x <= run.last; ++x)
            pixels.push_back({x, run.y});
    std::sort(pixels.begin(), pixels.end());
    return pixels;
}

// The particles the settings leave out, counted on the reference's unfiltered particles by
// the first reason that applies: below the minimum, above the maximum, touching the window.
void expectRejectedAsReference(
    const BlobAnalyser& analyser, const MemoryImage& image, const reference::Settings& s)
{
    reference::Settings unfiltered = s;
    unfiltered.minArea = 1;
    unfiltered.maxArea = 2147483647;
    unfiltered.windowTouch = 0;
    BlobAnalyser::RejectedCounts want;
    for (const reference::Particle& p : reference::analyse(image.data(), unfiltered)) {
        if (p.area() < s.minArea)
            ++want.belowMinimum;
        else if (p.area() > s.maxArea)
            ++want.aboveMaximum;
        else if (s.windowTouch == 1 && p.touchesWindow)
            ++want.touching;
    }
    const auto& got = analyser.rejected();
    EXPECT_EQ(got.belowMinimum, want.belowMinimum);
    EXPECT_EQ(got.aboveMaximum, want.aboveMaximum);
    EXPECT_EQ(got.touching, want.touching);
}

// Runs the analyser with the settings and compares the particles it reports with the
// reference's for them.
void expectMatches(BlobAnalyser& analyser, MemoryImage& image, const reference::Settings& s,
    const char* windowName, const std::vector<reference::Particle>& expected)
{
    SCOPED_TRACE(describe(s, windowName));
    analyser.ObjectColor(s.objectColor);
    analyser.Arrange(s.arrange);
    analyser.MinArea(s.minArea);
    analyser.MaxArea(s.maxArea);
    analyser.WindowTouch(s.windowTouch);
    analyser.SetWindow(s.window);
    std::int32_t count = -1;
    analyser.Execute(image, count);
    std::int32_t code = 1;
    analyser.GetLastError(code);
    ASSERT_EQ(code, 0);
    QelBlobResults results;
    analyser.GetResults(0, results);

    ASSERT_EQ(count, std::int32_t(expected.size()));
    ASSERT_EQ(results.Count(), count);
    for (std::int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const BlobResult& got = results.Item(i);
        const reference::Particle& want = expected[std::size_t(i)];
        ASSERT_EQ(got.area, want.area());
        ASSERT_EQ(got.seedX, want.seed.x);
        ASSERT_EQ(got.seedY, want.seed.y);
        ASSERT_EQ(got.left, want.left);
        ASSERT_EQ(got.top, want.top);
        ASSERT_EQ(got.right, want.right);
        ASSERT_EQ(got.bottom, want.bottom);
        ASSERT_NEAR(got.centroidX, want.centroidX, 1e-9);
        ASSERT_NEAR(got.centroidY, want.centroidY, 1e-9);
        const auto runs = results.runsOf(got);
        ASSERT_EQ(runs.size(), got.runCount);
        for (std::size_t r = 1; r < runs.size(); ++r) {
            const bool rasterOrder = runs[r - 1].y < runs[r].y
                || (runs[r - 1].y == runs[r].y && runs[r - 1].last + 1 < runs[r].first);
            ASSERT_TRUE(rasterOrder) << "run " << r;
        }
        ASSERT_EQ(pixelsOfRuns(runs), want.pixels);
    }
}

// The same, and the rejected particles too.
void expectMatchesReference(BlobAnalyser& analyser, MemoryImage& image,
    const reference::Settings& s, const char* windowName)
{
    expectMatches(analyser, image, s, windowName, reference::analyse(image.data(), s));
    if (!::testing::Test::HasFatalFailure())
        expectRejectedAsReference(analyser, image, s);
}

// Labelled on the calling thread, and cut into 2 to 8 stripes of a row or more that threads
// label apart and join at their borders.
constexpr std::int32_t mostThreads = 8;
struct Analysers {
    std::vector<std::unique_ptr<BlobAnalyser>> byThreads; // [t - 1] uses t threads
    Analysers()
    {
        for (std::int32_t threads = 1; threads <= mostThreads; ++threads) {
            byThreads.push_back(std::make_unique<BlobAnalyser>());
            byThreads.back()->setStriping(threads, 1);
        }
    }
};

void expectBothMatchReference(
    Analysers& analysers, MemoryImage& image, const reference::Settings& s, const char* windowName)
{
    for (std::int32_t threads = 1; threads <= mostThreads; ++threads) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expectMatchesReference(
            *analysers.byThreads[std::size_t(threads - 1)], image, s, windowName);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Every colour, order, window and WindowTouch; area limits that keep everything, and limits
// that sit just at and just beside the area of one particle.
void expectMatchesReferenceEverywhere(const ImageData& data)
{
    MemoryImage image(data);
    Analysers analysers;
    for (const NamedWindow& window : windowsFor(data.width(), data.height()))
        for (int colour = 0; colour <= 1; ++colour)
            for (int touch = 0; touch <= 1; ++touch) {
                reference::Settings all;
                all.objectColor = colour;
                all.windowTouch = touch;
                all.window = window.rect;
                const auto particles = reference::analyse(data, all);
                std::vector<std::pair<int, int>> limits {{1, 2147483647}};
                if (!particles.empty()) {
                    const int a = particles[particles.size() / 2].area();
                    limits.insert(limits.end(), {{a, a + 1}, {a + 1, 2147483647}});
                    if (a > 1)
                        limits.push_back({1, a});
                    if (a > 2)
                        limits.push_back({1, a - 1});
                }
                for (int arrange = 0; arrange < 8; ++arrange)
                    for (const auto& [minArea, maxArea] : limits) {
                        reference::Settings s = all;
                        s.arrange = arrange;
                        s.minArea = minArea;
                        s.maxArea = maxArea;
                        expectBothMatchReference(analysers, image, s, window.name);
                        if (::testing::Test::HasFatalFailure())
                            return;
                    }
            }
}

struct Fixture {
    const char* name;
    std::vector<std::string> rows;
    friend void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }
};

std::vector<std::string> rowsOf(int width, int height, auto isWhite)
{
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += isWhite(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

const std::vector<Fixture>& fixtures()
{
    static const std::vector<Fixture> all {
        {"OnePixel", {"#"}},
        {"OneRow", {"##.#..###.#..#"}},
        {"OneColumn", {"#", "#", ".", "#", ".", ".", "#", "#", "#"}},
        {"ChessboardEven", rowsOf(8, 8, [](int x, int y) { return (x + y) % 2 == 0; })},
        {"ChessboardOdd", rowsOf(7, 5, [](int x, int y) { return (x + y) % 2 == 1; })},
        {"AllWhiteWide", rowsOf(130, 3, [](int, int) { return true; })},
        {"Width64Stripes", rowsOf(64, 4, [](int x, int) { return x % 3 != 0; })},
        {"Width63", rowsOf(63, 3, [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; })},
        {"Width65", rowsOf(65, 3, [](int x, int y) { return x == 64 || (x + y) % 4 == 0; })},
        // Runs that cross, start or end at the 64-bit word boundaries, and a diagonal across one.
        {"WordBoundaries",
            rowsOf(130, 6,
                [](int x, int y) {
                    return (y == 0 && x >= 60 && x <= 70) || (y == 1 && (x == 63 || x == 64))
                        || (y == 2 && x == 65) || (y == 3 && (x == 0 || x >= 127))
                        || (y == 4 && x == 126) || (y == 5 && (x == 127 || x == 128));
                })},
        {"RingAroundHole",
            {".......", ".#####.", ".#...#.", ".#.#.#.", ".#...#.", ".#####.", "......."}},
        {"DiagonalOnly", {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        // Separate labels joined only far below, and a later row that joins three of them.
        {"MergesLate",
            {"#.#.#...#", "#.#.#.#.#", "#.#.#.#.#", "#.###.#.#", "#.....#.#", "#########"}},
        {"Spiral",
            {"#########", "........#", "#######.#", "#.....#.#", "#.###.#.#", "#.#...#.#",
                "#.#####.#", "#.......#", "#########"}},
        // Every order gets a different first pixel: a diamond and its neighbours.
        {"Diamond", {"...#...", "..###..", ".#####.", "..###..", "...#...", "#.....#"}},
    };
    return all;
}

class BlobAnalyserFixture : public ::testing::TestWithParam<Fixture> { };

TEST_P(BlobAnalyserFixture, MatchesReferenceUnderEverySetting)
{
    expectMatchesReferenceEverywhere(testimages::fromText(GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(HardCases, BlobAnalyserFixture, ::testing::ValuesIn(fixtures()),
    [](const auto& info) { return std::string(info.param.name); });

// Seeded noise at densities around the 8-connected percolation point and blobby images, at
// widths on both sides of word multiples; the settings are drawn from the seed, every Arrange
// order in turn.
TEST(BlobAnalyserRandom, MatchesReferenceOnSeededImages)
{
    const int widths[] = {1, 2, 31, 63, 64, 65, 100, 128, 130, 200};
    const int heights[] = {1, 2, 17, 60};
    const double densities[] = {0.05, 0.3, 0.45, 0.6, 0.9};
    std::uint32_t seed = 1;
    Analysers analysers; // the same ones for all: their reused buffers must not leak between runs
    for (int w : widths)
        for (int h : heights)
            for (double density : densities) {
                ++seed;
                SCOPED_TRACE("noise " + std::to_string(w) + "x" + std::to_string(h) + " density "
                    + std::to_string(density) + " seed " + std::to_string(seed));
                MemoryImage image(testimages::randomNoise(w, h, density, seed));
                std::mt19937 random(seed);
                const auto windows = windowsFor(w, h);
                reference::Settings s;
                s.objectColor = int(random() % 2);
                s.arrange = int(seed % 8);
                s.windowTouch = int(random() % 2);
                s.minArea = 1 + int(random() % 3);
                s.maxArea = s.minArea + 1 + int(random() % 40);
                const NamedWindow& window = windows[random() % windows.size()];
                s.window = window.rect;
                expectBothMatchReference(analysers, image, s, window.name);
                if (HasFatalFailure())
                    return;
            }
}

// A refusal for memory gives all working memory back; what the analyser builds afterwards must
// not depend on what it held before.
TEST(BlobAnalyserRandom, MatchesReferenceAfterEachMemoryRefusal)
{
    Analysers analysers;
    for (std::uint32_t seed = 200; seed < 210; ++seed) {
        SCOPED_TRACE("noise seed " + std::to_string(seed));
        MemoryImage image(testimages::randomNoise(97, 41, 0.45, seed));
        reference::Settings s;
        s.arrange = int(seed % 8);
        s.window = rectOf(-1, -1, -1, -1);
        for (const auto& analyser : analysers.byThreads) {
            analyser->setMemoryBudget(256);
            std::int32_t count = -1;
            analyser->Execute(image, count);
            std::int32_t code = 0;
            analyser->GetLastError(code);
            ASSERT_EQ(code, BlobAnalyser::codeOf(BlobAnalyser::ErrorCode::MemoryExhausted));
            analyser->setMemoryBudget(0);
        }
        expectBothMatchReference(analysers, image, s, "whole");
        if (HasFatalFailure())
            return;
    }
}

// Enough runs (about 250,000) for the stripes to gather theirs into the results in parallel,
// and enough labels for them to be joined in parallel.
TEST(BlobAnalyserRandom, MatchesReferenceWhenTheRunsAreGatheredOnThreads)
{
    MemoryImage image(testimages::randomNoise(2048, 768, 0.8, 77));
    Analysers analysers;
    for (int arrange : {0, 5}) {
        reference::Settings s;
        s.arrange = arrange;
        s.minArea = 2;
        s.window = rectOf(-1, -1, -1, -1);
        expectBothMatchReference(analysers, image, s, "whole");
        if (HasFatalFailure())
            return;
    }
}

// Wide noise: enough runs on the stripes' borders (about 1,000 a row) for the borders to be
// joined in rounds on the threads, and enough labels for them to be numbered in pieces there;
// each round's joins and each piece's roots must join up as on one thread.
TEST(BlobAnalyserRandom, MatchesReferenceWhenTheStripesAreJoinedAndNumberedOnThreads)
{
    MemoryImage image(testimages::randomNoise(4096, 160, 0.5, 79));
    Analysers analysers;
    for (int colour : {0, 1}) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        reference::Settings s;
        s.objectColor = colour;
        s.window = rectOf(-1, -1, -1, -1);
        expectBothMatchReference(analysers, image, s, "whole");
        if (HasFatalFailure())
            return;
    }
}

// Enough particles (tens of thousands of small black ones) for the threads to select, number
// and fill them in pieces: each piece's rejections, numbers and runs must join up as on one
// thread, for the raster scan and for orders that are sorted after the selection.
TEST(BlobAnalyserRandom, MatchesReferenceWhenTheParticlesAreNumberedInPieces)
{
    MemoryImage image(testimages::randomNoise(1024, 640, 0.8, 78));
    Analysers analysers;
    for (int arrange : {0, 3, 6}) {
        SCOPED_TRACE("arrange " + std::to_string(arrange));
        reference::Settings s;
        s.arrange = arrange;
        s.minArea = 2;
        s.maxArea = 6;
        s.windowTouch = 1;
        s.window = rectOf(-1, -1, -1, -1);
        expectBothMatchReference(analysers, image, s, "whole");
        if (HasFatalFailure())
            return;
    }
}

// Enough kept runs (about 820,000, over 8 MiB of them) for the results' runs to lie on huge
// pages that the threads fault in before the gather writes them: on fresh analysers, then on
// analysers whose store a collection still holds (each Execute starts a new one), then on ones
// that reuse their store for a smaller window (no page of it faulted in again). The reference
// is asked once per setting, for every thread count; the settings keep every particle.
TEST(BlobAnalyserRandom, MatchesReferenceWhenTheResultsLieOnHugePages)
{
    MemoryImage image(testimages::randomNoise(3072, 1280, 0.7, 79));
    Analysers analysers;
    std::vector<QelBlobResults> held(analysers.byThreads.size());
    reference::Settings s;
    s.window = rectOf(-1, -1, -1, -1);
    auto expectAllMatch = [&](const char* windowName) {
        const auto expected = reference::analyse(image.data(), s);
        for (std::size_t a = 0; a < analysers.byThreads.size(); ++a) {
            SCOPED_TRACE(std::to_string(a + 1) + " threads");
            expectMatches(*analysers.byThreads[a], image, s, windowName, expected);
            if (::testing::Test::HasFatalFailure())
                return;
            const BlobAnalyser::RejectedCounts& rejected = analysers.byThreads[a]->rejected();
            EXPECT_EQ(rejected.belowMinimum + rejected.aboveMaximum + rejected.touching, 0u);
            if (!held.empty())
                analysers.byThreads[a]->GetResults(0, held[a]);
        }
    };
    expectAllMatch("whole");
    s.arrange = 6;
    expectAllMatch("whole");
    held.clear();
    s.window = rectOf(100, 50, 2900, 1200);
    expectAllMatch("inside");
}

TEST(BlobAnalyserRandom, MatchesReferenceOnDiscImages)
{
    for (std::uint32_t seed = 100; seed < 104; ++seed) {
        SCOPED_TRACE("discs seed " + std::to_string(seed));
        expectMatchesReferenceEverywhere(testimages::randomDiscs(150, 90, 40, seed));
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace qel::test
