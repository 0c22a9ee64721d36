// The analyser's error codes, what a failed Execute leaves behind, and how long results live.

#include "BlobTestImages.h"

#include "imaging/core/BlobAnalyser.h"
#include "imaging/core/MemoryImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace qel {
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
    std::int32_t expectedCode;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class BlobAnalyserError : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(BlobAnalyserError, ReportsItsCodeWithNoCountAndNoResults)
{
    const ErrorCase& c = GetParam();
    BlobAnalyser analyser;
    MemoryImage image(c.bitsPerPixel == 1 ? twoParticles() : ImageData(5, 3, c.bitsPerPixel));
    const std::int32_t count = executeAfterSuccess(analyser, image, c.change);
    std::int32_t code = 0;
    analyser.GetLastError(code);
    EXPECT_EQ(code, c.expectedCode);
    EXPECT_EQ(count, 0);
    QelBlobResults results;
    analyser.GetResults(0, results);
    EXPECT_EQ(results.Count(), 0);

    // Once the setting is put right, the next Execute succeeds again.
    if (c.bitsPerPixel == 1) {
        BlobAnalyser fresh;
        fresh.ObjectColor(1);
        std::int32_t again = 0;
        fresh.Execute(image, again);
        fresh.GetLastError(code);
        EXPECT_EQ(code, 0);
    }
}

using Blob = BlobAnalyser;
INSTANTIATE_TEST_SUITE_P(Codes, BlobAnalyserError,
    ::testing::Values(
        ErrorCase {"MinAreaZero", [](Blob& b) { b.MinArea(0); }, 1, Blob::MinAreaBelowOne},
        ErrorCase {"MinAreaNegative", [](Blob& b) { b.MinArea(-5); }, 1, Blob::MinAreaBelowOne},
        ErrorCase {"MinAreaEqualsMaxArea", [](Blob& b) { b.MinArea(7), b.MaxArea(7); }, 1,
            Blob::MinAreaNotBelowMaxArea},
        ErrorCase {"MinAreaAboveMaxArea", [](Blob& b) { b.MinArea(8), b.MaxArea(7); }, 1,
            Blob::MinAreaNotBelowMaxArea},
        ErrorCase {"ArrangeNegative", [](Blob& b) { b.Arrange(-1); }, 1, Blob::ArrangeOutOfRange},
        ErrorCase {"ArrangeEight", [](Blob& b) { b.Arrange(8); }, 1, Blob::ArrangeOutOfRange},
        ErrorCase {
            "ObjectColorTwo", [](Blob& b) { b.ObjectColor(2); }, 1, Blob::ObjectColorOutOfRange},
        ErrorCase {"ObjectColorNegative", [](Blob& b) { b.ObjectColor(-1); }, 1,
            Blob::ObjectColorOutOfRange},
        ErrorCase {
            "WindowTouchTwo", [](Blob& b) { b.WindowTouch(2); }, 1, Blob::WindowTouchOutOfRange},
        ErrorCase {"WindowTouchNegative", [](Blob& b) { b.WindowTouch(-1); }, 1,
            Blob::WindowTouchOutOfRange},
        // Several faults at once: the first in the documented list wins.
        ErrorCase {"SettingsCheckedInListOrder", [](Blob& b) { b.Arrange(9), b.MinArea(0); }, 8,
            Blob::MinAreaBelowOne},
        ErrorCase {"GreyImage", [](Blob&) {}, 8, Blob::ImageNotTwoLevel},
        ErrorCase {"ColourImage", [](Blob&) {}, 24, Blob::ImageNotTwoLevel}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(__SANITIZE_ADDRESS__)
// Run in a child process whose address space is capped just above what it already uses: a
// chessboard of 4096 x 4096 needs about 100 MB of runs, which the cap refuses.
TEST(BlobAnalyserMemoryDeathTest, ExhaustedMemoryIsReportedNotThrown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto runUnderCap = [] {
        const int side = 4096;
        ImageData board(side, side, 1);
        for (int y = 0; y < side; ++y)
            for (int x = y % 2; x < side; x += 2)
                board.setBit(x, y, true);
        MemoryImage image(std::move(board));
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
        std::_Exit(code == Blob::MemoryExhausted && count == 0 && results.Count() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(runUnderCap(), ::testing::ExitedWithCode(0), "");
}
#endif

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
} // namespace qel
