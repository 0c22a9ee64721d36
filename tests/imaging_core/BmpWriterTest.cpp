// The writer: exact headers, 8 bits per pixel for every grey image, and files that both our
// reader and Qt's read back as the image that was saved.
#include "BmpFixture.h"
#include "BmpQtOracle.h"

#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/bitmap/BmpEncoder.h"

#include <gtest/gtest.h>

#include <random>

namespace qel {
namespace {

using test::get32;

// The seed comes from the size alone, so a given size yields the same pixels on each run and a
// failure can be repeated. In a one-bit image levels has no effect.
ImageData randomImage(std::int32_t width, std::int32_t height, std::int32_t bits,
    std::int32_t colorType, int levels = 256)
{
    ImageData image(width, height, bits, colorType);
    std::mt19937 random(std::uint32_t(width * 31 + height));
    // Single pixels are set here, rather than whole bytes, so the fill stops at the image's width
    // even when it ends inside a byte.
    if (bits == 1) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                image.setBit(x, y, random() & 1);
        return image;
    }
    // Spreads the levels evenly from 0 to 255: 2 levels give 0 and 255, 16 give multiples of 17,
    // 256 give every byte value. One level gives all zeros, and std::max then keeps the divisor
    // from being zero.
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.bytes()[i]
            = std::uint8_t(random() % std::uint32_t(levels) * (255 / std::max(1, levels - 1)));
    return image;
}

// Puts the low byte first, the order in which a bitmap stores its numbers. Both at and at + 1 must
// lie inside the vector, as nothing checks them here.
std::uint32_t get16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8;
}

struct Size {
    std::int32_t width;
    std::int32_t height;
};

class BmpGreyRoundTrip : public ::testing::TestWithParam<Size> { };

TEST_P(BmpGreyRoundTrip, WritesExactHeadersAndReadsBackTheSameImage)
{
    const auto [width, height] = GetParam();
    const ImageData image = randomImage(width, height, 8, 0);
    std::vector<std::uint8_t> file;
    ASSERT_EQ(encodeBmp(image, file), BmpError::Success);

    // Rows are stored in multiples of four bytes, so the width is rounded up: 1 becomes 4, 127
    // becomes 128, and 1500 stays as it is.
    const std::uint32_t rowBytes = (std::uint32_t(width) + 3) / 4 * 4;
    // 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes. This
    // is an ASSERT because the checks below index into the file and would read past the end of a
    // shorter one.
    ASSERT_EQ(file.size(), 1078u + rowBytes * std::uint32_t(height));
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(get32(file, 2), file.size()); // bfSize
    EXPECT_EQ(get32(file, 10), 1078u); // bfOffBits
    EXPECT_EQ(get32(file, 14), 40u);
    EXPECT_EQ(std::int32_t(get32(file, 18)), width);
    EXPECT_EQ(std::int32_t(get32(file, 22)), height); // positive: bottom-up
    EXPECT_EQ(get16(file, 26), 1u);
    EXPECT_EQ(get16(file, 28), 8u);
    EXPECT_EQ(get32(file, 30), 0u); // BI_RGB
    EXPECT_EQ(get32(file, 34), rowBytes * std::uint32_t(height));
    EXPECT_EQ(get32(file, 46), 256u);
    for (std::uint32_t i = 0; i < 256; ++i) {
        // An entry is blue, green, red and a zero byte, so grey 5 reads as 0x00050505.
        ASSERT_EQ(get32(file, 54 + 4 * i), i | i << 8 | i << 16) << "palette entry " << i;
    }
    // The bottom row comes first, padded with zeros.
    for (std::int32_t x = 0; x < width; ++x)
        ASSERT_EQ(file[1078 + std::size_t(x)], image.row(height - 1)[x]);
    // Of the sizes used, only 1 and 127 have padding, three bytes and one; for 512 and 1500 the
    // loop body never runs.
    for (std::uint32_t pad = std::uint32_t(width); pad < rowBytes; ++pad)
        ASSERT_EQ(file[1078 + pad], 0);

    ImageData reread;
    ASSERT_EQ(decodeBmp(file, reread), BmpError::Success);
    EXPECT_EQ(reread, image);
    // Our own reader could share a mistake with the writer and still return the same image, so
    // Qt's reader gives a second, independent answer.
    const QImage qt = test::readWithQt(file);
    EXPECT_EQ(qt.format(), QImage::Format_Indexed8);
    EXPECT_EQ(qt.colorCount(), 256);
    EXPECT_TRUE(test::sameAsQt(qt, reread));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpGreyRoundTrip,
    ::testing::Values(Size {1, 1}, Size {127, 64}, Size {512, 480}, Size {1500, 1200}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, hence an x
        // between the numbers, as in 127x64.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// Qt's writer turns a small palette into a 4-bit file; ours keeps 8 bits whatever the
// image uses, so the file is still an 8-bit grey bitmap.
TEST(BmpWriter, FewGreyLevelsStillGiveAnEightBitFile)
{
    for (int levels : {1, 2, 16}) {
        const ImageData image = randomImage(33, 7, 8, 0, levels);
        std::vector<std::uint8_t> file;
        ASSERT_EQ(encodeBmp(image, file), BmpError::Success);
        EXPECT_EQ(get16(file, 28), 8u) << levels << " levels";
        EXPECT_EQ(get32(file, 46), 256u);
        ImageData reread;
        ASSERT_EQ(decodeBmp(file, reread), BmpError::Success);
        EXPECT_EQ(reread, image) << levels << " levels";
    }
}

TEST(BmpWriter, TwoLevelImageBecomesOneBitFile)
{
    const ImageData image = randomImage(70, 5, 1, 0);
    std::vector<std::uint8_t> file;
    ASSERT_EQ(encodeBmp(image, file), BmpError::Success);
    EXPECT_EQ(get16(file, 28), 1u);
    EXPECT_EQ(get32(file, 46), 2u);
    EXPECT_EQ(get32(file, 54), 0u); // black
    EXPECT_EQ(get32(file, 58), 0xFFFFFFu); // white
    // 62 is 14 + 40 bytes of headers and two palette entries of 4 bytes. A row of 70 bits needs 9
    // bytes and is padded to 12.
    EXPECT_EQ(file.size(), 62u + 12u * 5u);
    ImageData reread;
    ASSERT_EQ(decodeBmp(file, reread), BmpError::Success);
    EXPECT_EQ(reread, image);
    EXPECT_TRUE(test::sameAsQt(test::readWithQt(file), reread));
}

TEST(BmpWriter, ColourImagesBecomeTwentyFourBitFiles)
{
    ImageData palette(5, 3, 8, 2);
    palette.palette() = {{10, 20, 30}, {200, 100, 50}};
    for (std::size_t i = 0; i < palette.byteCount(); ++i)
        palette.bytes()[i] = std::uint8_t(i % 3); // index 2 is outside: written black
    // Three kinds of source meet the same 24-bit result. The 5-pixel rows take 15 bytes and so
    // need a byte of padding, while the 6-pixel rows fill 18 and need two.
    for (const ImageData& image : {randomImage(5, 3, 24, 1), randomImage(6, 2, 32, 1), palette}) {
        std::vector<std::uint8_t> file;
        ASSERT_EQ(encodeBmp(image, file), BmpError::Success);
        EXPECT_EQ(get16(file, 28), 24u);
        ImageData reread;
        ASSERT_EQ(decodeBmp(file, reread), BmpError::Success);
        // The loop below steps through the reread rows 3 bytes at a time, so any other depth has
        // to stop the test here. The images are compared by pixel, not as a whole, because two of
        // the sources have another depth than the file.
        ASSERT_EQ(reread.bitsPerPixel(), 24);
        for (std::int32_t y = 0; y < image.height(); ++y) {
            for (std::int32_t x = 0; x < image.width(); ++x) {
                PaletteEntry want;
                // The step is 1, 3 or 4 bytes by depth. For 32 bits the fourth byte is skipped and
                // takes no part in the comparison.
                const std::uint8_t* p = image.row(y) + x * (image.bitsPerPixel() / 8);
                // The index is compared with the palette's size before the lookup: with two
                // entries, index 2 yields a default entry instead of a read past the end.
                if (image.bitsPerPixel() == 8)
                    want = p[0] < image.palette().size() ? image.palette()[p[0]] : PaletteEntry {};
                else
                    want = {p[0], p[1], p[2]};
                const std::uint8_t* got = reread.row(y) + 3 * x;
                ASSERT_EQ((PaletteEntry {got[0], got[1], got[2]}), want)
                    << image.bitsPerPixel() << " bits, pixel " << x << "," << y;
            }
        }
    }
}

TEST(BmpWriter, RefusesWhatNoBitmapOrOurReaderCouldHold)
{
    // Starts with content so that the check for an empty vector shows that a refusal clears what
    // the caller passed in.
    std::vector<std::uint8_t> file {1, 2, 3};
    EXPECT_EQ(encodeBmp(ImageData(0, 5, 8, 0), file), BmpError::EmptyImage);
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(encodeBmp(ImageData(5, 0, 8, 0), file), BmpError::EmptyImage);
    // One past the limit is refused and the limit itself accepted, which pins the exact boundary.
    // A height of 1 keeps both images small.
    EXPECT_EQ(encodeBmp(ImageData(maxBmpSide + 1, 1, 8, 0), file), BmpError::TooLarge);
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(encodeBmp(ImageData(maxBmpSide, 1, 8, 0), file), BmpError::Success);
}

} // namespace
} // namespace qel
