// The binarizer against a plain per-pixel loop, and its handling of shapes and aliasing.

#include "imaging/core/detection/BinarizeRow.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qel {
namespace {

// Grey levels that hit the thresholds under test exactly and from both sides.
ImageData greyRamp(int width, int height, std::uint32_t seed)
{
    // The standard fixes the output of mt19937 for a given seed, and the values are reduced with
    // plain remainders, so a failing width shows the same pixels on every run.
    std::mt19937 random(seed);
    // About half of the pixels come from this list and the rest from the full range 0 to 255.
    const int levels[] = {0, 1, 2, 126, 127, 128, 129, 253, 254, 255};
    ImageData image(width, height, 8, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.row(y)[x] = std::uint8_t(
                random() % 2 ? levels[random() % std::size(levels)] : random() % 256);
    return image;
}

// The threshold is inclusive: at 128, grey 127 gives 0 and grey 128 gives 1. It must already lie
// within 0 to 255. A failing ASSERT returns from this helper only, so a caller that loops has to
// check for failure itself.
void expectBinarized(const ImageData& grey, const ImageData& binary, int threshold)
{
    // Depth and size are compared first, because the loops below index both images by the grey
    // image's size.
    ASSERT_EQ(binary.bitsPerPixel(), 1);
    ASSERT_EQ(binary.colorType(), 0);
    ASSERT_EQ(binary.width(), grey.width());
    ASSERT_EQ(binary.height(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x)
            ASSERT_EQ(binary.bit(x, y), grey.row(y)[x] >= threshold) << "pixel " << x << ", " << y;
        // The padding of the last word stays 0.
        for (std::size_t x = std::size_t(grey.width()); x < binary.stride() * 8; ++x)
            ASSERT_EQ((binary.row(y)[x / 8] >> (x % 8)) & 1, 0) << "padding bit " << x;
    }
}

TEST(Binarize, MatchesPlainLoopForEveryWidthAndThreshold)
{
    ThresholdBinarizer binarizer;
    MemoryImage destination; // reused: it takes each source's size in turn
    // Widths up to 130 cover every remainder of a 64-bit word and cross two word boundaries, since
    // 130 is 2 * 64 + 2.
    for (int width = 1; width <= 130; ++width) {
        MemoryImage source(greyRamp(width, 3, std::uint32_t(width)));
        const ImageData before = source.data();
        for (int threshold : {0, 1, 127, 128, 254, 255}) {
            SCOPED_TRACE(
                "width " + std::to_string(width) + " threshold " + std::to_string(threshold));
            binarizer.Binarize(source, destination, threshold);
            expectBinarized(source.data(), destination.data(), threshold);
            ASSERT_EQ(source.data(), before);
            // Stops at the first bad combination; otherwise one defect could be reported for up to
            // 130 * 6 = 780 of them.
            if (HasFatalFailure())
                return;
        }
    }
}

// Each vector variant on its own (the dispatcher runs only the widest the CPU has); the row is
// followed by sentinel bytes that no variant may write.
TEST(Binarize, EveryRowVariantMatchesPlainLoop)
{
    using RowFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::uint8_t);
    // SSE2 is part of every x86-64 processor and needs no check. Running AVX2 code on a processor
    // without it would end the test program with an illegal instruction.
    std::vector<std::pair<const char*, RowFunction>> variants {{"sse2", binarizeRowSse2}};
    if (cpuHasAvx2())
        variants.push_back({"avx2", binarizeRowAvx2});
    for (const auto& [name, rowFunction] : variants)
        for (int width = 1; width <= 130; ++width) {
            const ImageData grey = greyRamp(width, 1, std::uint32_t(width + 1000));
            for (int threshold : {0, 1, 127, 128, 254, 255}) {
                // Rounds up to whole 64-bit words: width 64 needs one, width 65 needs two.
                const std::size_t words = std::size_t(width + 63) / 64;
                // The last 8 bytes are the sentinels. The row itself starts as 0xA5 too, so
                // padding bits that a variant fails to clear show up as ones.
                std::vector<std::uint8_t> packed(8 * words + 8, 0xA5);
                rowFunction(grey.row(0), packed.data(), width, std::uint8_t(threshold));
                // Bits are packed from the least significant end: pixel 10 is bit 2 of byte 1.
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(
                        (packed[std::size_t(x) / 8] >> (x % 8)) & 1, grey.row(0)[x] >= threshold)
                        << name << " width " << width << " threshold " << threshold << " x " << x;
                for (std::size_t x = std::size_t(width); x < 64 * words; ++x)
                    ASSERT_EQ((packed[x / 8] >> (x % 8)) & 1, 0) << name << " padding " << x;
                for (std::size_t b = 8 * words; b < packed.size(); ++b)
                    ASSERT_EQ(packed[b], 0xA5) << name << " wrote past the row";
            }
        }
}

TEST(Binarize, ExtremeThresholdsGiveAllWhiteAndOnly255)
{
    ThresholdBinarizer binarizer;
    MemoryImage source(greyRamp(70, 4, 7));
    MemoryImage destination;
    // Every grey level is at least 0, so even black pixels turn white.
    binarizer.Binarize(source, destination, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 70; ++x)
            EXPECT_TRUE(destination.data().bit(x, y));
    binarizer.Binarize(source, destination, 255);
    expectBinarized(source.data(), destination.data(), 255);
}

// Thresholds are limited to 0 and 255, not cut down to a byte: 400 would otherwise wrap to 144,
// and -20 to 236.
TEST(Binarize, ClampsThresholdsOutsideTheGreyRange)
{
    ThresholdBinarizer binarizer;
    MemoryImage source(greyRamp(40, 2, 3));
    MemoryImage destination;
    binarizer.Binarize(source, destination, -20);
    expectBinarized(source.data(), destination.data(), 0);
    binarizer.Binarize(source, destination, 400);
    expectBinarized(source.data(), destination.data(), 255);
}

TEST(Binarize, SourceAsDestinationIsReplacedByItsBinaryImage)
{
    ThresholdBinarizer binarizer;
    // Kept apart from the image, whose grey pixels are gone after the call, to serve as the
    // reference.
    const ImageData grey = greyRamp(99, 5, 11);
    MemoryImage image(grey);
    binarizer.Binarize(image, image, 128);
    expectBinarized(grey, image.data(), 128);
}

// A destination of another shape, depth or palette becomes a plain two-level image of the
// source's size.
TEST(Binarize, DestinationTakesTheSourceSize)
{
    ThresholdBinarizer binarizer;
    MemoryImage source(greyRamp(65, 7, 5));
    for (auto [w, h, bits] :
        {std::tuple {512, 480, 8}, {65, 7, 8}, {3, 900, 1}, {65, 7, 1}, {10, 10, 24}}) {
        // The 8-bit shapes get color type 2 and a three-entry palette, so leftovers of either
        // would be noticed. The 65 by 7 shapes match the source's size and differ from it in depth
        // or palette.
        ImageData shape(w, h, bits, bits == 8 ? 2 : 0);
        if (bits == 8)
            shape.palette().resize(3);
        MemoryImage destination(shape);
        binarizer.Binarize(source, destination, 129);
        expectBinarized(source.data(), destination.data(), 129);
        EXPECT_TRUE(destination.data().palette().empty());
    }
}

// The refused sources are 20 by 4 and the destination is 9 by 9, so equality also shows that the
// destination was not resized before the source was turned down.
TEST(Binarize, SourceThatIsNot8BitLeavesTheDestinationUnchanged)
{
    ThresholdBinarizer binarizer;
    MemoryImage destination(greyRamp(9, 9, 1));
    const ImageData before = destination.data();
    for (int bits : {1, 24, 32}) {
        MemoryImage source(ImageData(20, 4, bits, bits == 1 ? 0 : 1));
        binarizer.Binarize(source, destination, 100);
        EXPECT_EQ(destination.data(), before) << bits << "-bit source";
    }
}

// Only the width is 0. The height of 5 must still be carried over, so the result is not reduced to
// 0 by 0.
TEST(Binarize, EmptySourceGivesAnEmptyTwoLevelImage)
{
    ThresholdBinarizer binarizer;
    MemoryImage source(ImageData(0, 5, 8, 0));
    MemoryImage destination;
    binarizer.Binarize(source, destination, 10);
    EXPECT_EQ(destination.data().bitsPerPixel(), 1);
    EXPECT_EQ(destination.Width(), 0);
    EXPECT_EQ(destination.Height(), 5);
}

} // namespace
} // namespace qel
