// The analyser's error codes, what a failed Execute leaves behind, and how long results live.

#include "BlobTestImages.h"

#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace qel::test {
namespace {

const ImageData& twoParticles()
{
    static const ImageData image = testimages::fromText({"##...", "##..#", "....#"});
    return image;
}

// One successful Execute first, so that a failure must also throw away earlier results.
std::int32_t executeAfterSuccess(
    BlobAnalyser& analyser, MemoryImage& image, const std::function<void(BlobAnalyser&)>& change)
{
    MemoryImage good(twoParticles());
    analyser.ObjectColor(1);
    std::int32_t count = 0;
    analyser.Execute(good, count);
    EXPECT_EQ(count, 2);
    change(analyser);
    count = 99;
    analyser.Execute(image, count);
    return count;
}

struct ErrorCase {
    const char* name;
    std::function<void(BlobAnalyser&)> change;
    std::int32_t bitsPerPixel;
    BlobAnalyser::ErrorCode expectedCode;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class BlobAnalyserError : public ::testing::TestWithParam<ErrorCase> { };

// The defaults, white particles and no memory limit: what executeAfterSuccess began with.
void putRight(BlobAnalyser& analyser)
{
    analyser.WindowTouch(0);
    analyser.ObjectColor(1);
    analyser.Arrange(0);
    analyser.MinArea(1);
    analyser.MaxArea(2147483647);
    analyser.setMemoryBudget(0);
}

TEST_P(BlobAnalyserError, ReportsItsCodeWithNoCountAndNoResults)
{
    const ErrorCase& c = GetParam();
    BlobAnalyser analyser;
    MemoryImage image(c.bitsPerPixel == 1 ? twoParticles() : ImageData(5, 3, c.bitsPerPixel));
    const std::int32_t count = executeAfterSuccess(analyser, image, c.change);
    std::int32_t code = 0;
    analyser.GetLastError(code);
    EXPECT_EQ(code, BlobAnalyser::codeOf(c.expectedCode));
    EXPECT_EQ(count, 0);
    QelBlobResults results;
    analyser.GetResults(0, results);
    EXPECT_EQ(results.Count(), 0);

    // Once the settings and the image are put right, the next Execute of the same analyser
    // succeeds again: no code or state of the failure sticks.
    putRight(analyser);
    MemoryImage good(twoParticles());
    std::int32_t again = 0;
    analyser.Execute(good, again);
    analyser.GetLastError(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(again, 2);
    analyser.GetResults(0, results);
    EXPECT_EQ(results.Count(), 2);
}

using Blob = BlobAnalyser;
using Code = BlobAnalyser::ErrorCode;

// The numbers are the documented ones that callers compare with; they never change.
static_assert(Blob::codeOf(Code::Success) == 0 && Blob::codeOf(Code::MinAreaBelowOne) == -1
    && Blob::codeOf(Code::MinAreaNotBelowMaxArea) == -2
    && Blob::codeOf(Code::ArrangeOutOfRange) == -3
    && Blob::codeOf(Code::ObjectColorOutOfRange) == -4
    && Blob::codeOf(Code::WindowTouchOutOfRange) == -5 && Blob::codeOf(Code::ImageNotTwoLevel) == -6
    && Blob::codeOf(Code::MemoryExhausted) == -7);

INSTANTIATE_TEST_SUITE_P(Codes, BlobAnalyserError,
    ::testing::Values(
        ErrorCase {"MinAreaZero", [](Blob& b) { b.MinArea(0); }, 1, Code::MinAreaBelowOne},
        ErrorCase {"MinAreaNegative", [](Blob& b) { b.MinArea(-5); }, 1, Code::MinAreaBelowOne},
        ErrorCase {"MinAreaEqualsMaxArea", [](Blob& b) { b.MinArea(7), b.MaxArea(7); }, 1,
            Code::MinAreaNotBelowMaxArea},
        ErrorCase {"MinAreaAboveMaxArea", [](Blob& b) { b.MinArea(8), b.MaxArea(7); }, 1,
            Code::MinAreaNotBelowMaxArea},
        ErrorCase {"ArrangeNegative", [](Blob& b) { b.Arrange(-1); }, 1, Code::ArrangeOutOfRange},
        ErrorCase {"ArrangeEight", [](Blob& b) { b.Arrange(8); }, 1, Code::ArrangeOutOfRange},
        ErrorCase {
            "ObjectColorTwo", [](Blob& b) { b.ObjectColor(2); }, 1, Code::ObjectColorOutOfRange},
        ErrorCase {"ObjectColorNegative", [](Blob& b) { b.ObjectColor(-1); }, 1,
            Code::ObjectColorOutOfRange},
        ErrorCase {
            "WindowTouchTwo", [](Blob& b) { b.WindowTouch(2); }, 1, Code::WindowTouchOutOfRange},
        ErrorCase {"WindowTouchNegative", [](Blob& b) { b.WindowTouch(-1); }, 1,
            Code::WindowTouchOutOfRange},
        // Several faults at once: the first in the documented list wins.
        ErrorCase {"SettingsCheckedInListOrder", [](Blob& b) { b.Arrange(9), b.MinArea(0); }, 8,
            Code::MinAreaBelowOne},
        // Too little even for the run table of a 5 x 3 image, although the earlier Execute left
        // a table of the right size behind.
        ErrorCase {"MemoryBudgetTooSmall", [](Blob& b) { b.setMemoryBudget(64); }, 1,
            Code::MemoryExhausted},
        ErrorCase {"GreyImage", [](Blob&) {}, 8, Code::ImageNotTwoLevel},
        ErrorCase {"ColourImage", [](Blob&) {}, 24, Code::ImageNotTwoLevel}),
    [](const auto& info) { return std::string(info.param.name); });

// A chessboard: every other pixel white, all of them one 8-connected particle, and one run per
// white pixel.
MemoryImage chessboard(int side)
{
    ImageData board(side, side, 1);
    for (int y = 0; y < side; ++y)
        for (int x = y % 2; x < side; x += 2)
            board.setBit(x, y, true);
    return MemoryImage(std::move(board));
}

// Run in a child process whose address space is capped just above what it already uses: a
// chessboard of 4096 x 4096 needs about 100 MB of runs, which the cap refuses while the memory
// budget (what the machine has available) does not.
TEST(BlobAnalyserMemoryDeathTest, ExhaustedMemoryIsReportedNotThrown)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs far more address space than any cap would leave, "
                    "and it ends the process instead of throwing when an allocation fails; "
                    "BlobAnalyserMemoryBudget covers the memory error in this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto runUnderCap = [] {
        MemoryImage image = chessboard(4096);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(32) << 20);
        const rlimit limit {cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        BlobAnalyser analyser;
        analyser.ObjectColor(1);
        std::int32_t count = 99;
        analyser.Execute(image, count);
        std::int32_t code = 0;
        analyser.GetLastError(code);
        QelBlobResults results;
        analyser.GetResults(0, results);
        std::_Exit(code == Blob::codeOf(Code::MemoryExhausted) && count == 0 && results.Count() == 0
                ? 0
                : 1);
    };
    EXPECT_EXIT(runUnderCap(), ::testing::ExitedWithCode(0), "");
}

struct Outcome {
    std::int32_t code = 1;
    std::int32_t count = -1;
    std::int32_t results = -1;
};

Outcome executeWithin(BlobAnalyser& analyser, MemoryImage& image, std::uint64_t budget)
{
    analyser.setMemoryBudget(budget);
    Outcome outcome;
    analyser.Execute(image, outcome.count);
    analyser.GetLastError(outcome.code);
    QelBlobResults results;
    analyser.GetResults(0, results);
    outcome.results = results.Count();
    return outcome;
}

// On one thread and in stripes labelled by eight threads.
class BlobAnalyserMemoryBudget : public ::testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override
    {
        analyser.ObjectColor(1);
        analyser.setStriping(GetParam(), 1);
    }
    BlobAnalyser analyser;
};

// 512 x 512 has 131072 runs, 1.5 MB of run table: 1 MB cannot hold it, 16 MB can. The same
// analyser must then succeed, and again under the default budget.
TEST_P(BlobAnalyserMemoryBudget, ImageBeyondTheBudgetFailsAndTheSameAnalyserRecovers)
{
    MemoryImage board = chessboard(512);
    const Outcome refused = executeWithin(analyser, board, 1 << 20);
    EXPECT_EQ(refused.code, Blob::codeOf(Code::MemoryExhausted));
    EXPECT_EQ(refused.count, 0);
    EXPECT_EQ(refused.results, 0);

    const Outcome enough = executeWithin(analyser, board, 16 << 20);
    EXPECT_EQ(enough.code, 0);
    EXPECT_EQ(enough.count, 1);
    EXPECT_EQ(enough.results, 1);

    const Outcome byDefault = executeWithin(analyser, board, 0);
    EXPECT_EQ(byDefault.code, 0);
    EXPECT_EQ(byDefault.count, 1);
}

// 128 vertical lines of 256 pixels: 32768 runs and only 128 labels, so the results' runs
// (393 kB) weigh three times the labelling (a label per run, 131 kB, and the label tables).
// 400 kB holds the labelling alone, 1 MB both.
TEST_P(BlobAnalyserMemoryBudget, TheResultsAreWeighedBeforeTheyAreMade)
{
    ImageData lines(256, 256, 1);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; x += 2)
            lines.setBit(x, y, true);
    MemoryImage image(std::move(lines));
    EXPECT_EQ(executeWithin(analyser, image, 400 << 10).code, Blob::codeOf(Code::MemoryExhausted));
    const Outcome enough = executeWithin(analyser, image, 1 << 20);
    EXPECT_EQ(enough.code, 0);
    EXPECT_EQ(enough.count, 128);
}

INSTANTIATE_TEST_SUITE_P(Threads, BlobAnalyserMemoryBudget, ::testing::Values(1, 8),
    [](const auto& info) { return std::to_string(info.param) + "Threads"; });

TEST(BlobAnalyserResults, AnAnalysisThatKeepsNothingIsNoError)
{
    BlobAnalyser analyser;
    analyser.ObjectColor(1);
    analyser.MinArea(100);
    analyser.MaxArea(200);
    MemoryImage image(twoParticles());
    std::int32_t count = 99;
    analyser.Execute(image, count);
    std::int32_t code = 1;
    analyser.GetLastError(code);
    QelBlobResults results;
    analyser.GetResults(0, results);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(results.Count(), 0);
}

TEST(BlobAnalyserResults, EmptyImagesFindNothingAndAreNoError)
{
    for (auto [w, h] : {std::pair {0, 5}, {7, 0}, {0, 0}}) {
        BlobAnalyser analyser;
        MemoryImage image(ImageData(w, h, 1));
        std::int32_t count = 99;
        analyser.Execute(image, count);
        std::int32_t code = 1;
        analyser.GetLastError(code);
        EXPECT_EQ(code, 0) << w << " x " << h;
        EXPECT_EQ(count, 0) << w << " x " << h;
    }
}

// A collection keeps the results it was given even after the next Execute, which must then
// work in a store of its own; without a collection holding them, the store is reused.
TEST(BlobAnalyserResults, CollectionKeepsItsResultsAcrossTheNextExecute)
{
    BlobAnalyser analyser;
    analyser.ObjectColor(1);
    MemoryImage first(twoParticles());
    std::int32_t count = 0;
    analyser.Execute(first, count);
    QelBlobResults held;
    analyser.GetResults(0, held);
    ASSERT_EQ(held.Count(), 2);

    MemoryImage second(testimages::fromText({"#.#.#"}));
    analyser.Execute(second, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(held.Count(), 2);
    EXPECT_EQ(held.Item(0).area, 4);
    EXPECT_EQ(held.Item(1).area, 2);
    ASSERT_EQ(held.runsOf(held.Item(0)).size(), 2u);
    EXPECT_EQ(held.runsOf(held.Item(0))[1].y, 1);

    QelBlobResults latest;
    analyser.GetResults(0, latest);
    EXPECT_EQ(latest.Count(), 3);
    EXPECT_EQ(latest.Item(2).seedX, 4);
}

// Settings and window stay until written again; the rectangle is copied.
TEST(BlobAnalyserResults, WindowIsCopiedAndKept)
{
    BlobAnalyser analyser;
    analyser.ObjectColor(1);
    QelRect rect;
    rect.X1(3);
    rect.Y1(0);
    rect.X2(4);
    rect.Y2(2);
    analyser.SetWindow(rect);
    rect.X1(0); // no effect on the analyser
    MemoryImage image(twoParticles());
    std::int32_t count = 0;
    analyser.Execute(image, count);
    EXPECT_EQ(count, 1);
    analyser.Execute(image, count);
    EXPECT_EQ(count, 1);
}

} // namespace
} // namespace qel::test
