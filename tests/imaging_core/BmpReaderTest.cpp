// The reader on files built byte by byte: the grey variants it must accept with the right
// pixels, and the malformed headers and lengths it must refuse without touching the image.
#include "BmpFixture.h"
#include "BmpQtOracle.h"

#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <sys/resource.h>
#include <tuple>

namespace qel {
namespace {

using test::BmpRecipe;
using test::buildBmp;
using test::greyRamp;

// Random indices below the palette's size, top row first.
std::vector<std::uint32_t> randomIndices(const BmpRecipe& recipe, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const std::size_t rows = std::size_t(std::abs(std::int64_t(recipe.height)));
    std::vector<std::uint32_t> pixels(std::size_t(recipe.width) * rows);
    const auto limit = std::uint32_t(recipe.palette.size());
    for (auto& p : pixels)
        p = random() % limit;
    return pixels;
}

// The 8-bit grey image that a grey recipe shows.
ImageData expectedGrey(const BmpRecipe& recipe)
{
    ImageData image(recipe.width, std::abs(recipe.height), 8, 0);
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.bytes()[i] = recipe.palette[recipe.pixels[i]].red;
    return image;
}

struct GreyCase {
    const char* name;
    std::function<void(BmpRecipe&)> shape;
    bool qtReads = true; // Qt wants a full palette after an OS/2 core header
};

void PrintTo(const GreyCase& c, std::ostream* out)
{
    *out << c.name;
}

BmpRecipe greyRecipe(const GreyCase& c)
{
    BmpRecipe recipe;
    recipe.width = 13;
    recipe.height = 5;
    recipe.palette = greyRamp(256);
    c.shape(recipe);
    recipe.pixels = randomIndices(recipe, 7);
    return recipe;
}

std::vector<PaletteEntry> shuffledGreys(int count, std::uint32_t seed)
{
    auto palette = greyRamp(count);
    std::shuffle(palette.begin(), palette.end(), std::mt19937(seed));
    return palette;
}

std::vector<GreyCase> greyCases()
{
    std::vector<GreyCase> cases = {
        {"BottomUpIdentityRamp", [](BmpRecipe&) {}},
        {"TopDown", [](BmpRecipe& s) { s.height = -s.height; }},
        {"V4Header", [](BmpRecipe& s) { s.infoHeaderSize = 108; }},
        {"V5Header", [](BmpRecipe& s) { s.infoHeaderSize = 124; }},
        {"V5HeaderTopDown", [](BmpRecipe& s) { s.infoHeaderSize = 124, s.height = -9; }},
        {"Os2CoreHeader", [](BmpRecipe& s) { s.infoHeaderSize = 12; }},
        {"Os2CoreHeaderSmallPalette",
            [](BmpRecipe& s) { s.infoHeaderSize = 12, s.palette = shuffledGreys(40, 3); }, false},
        {"ColorsUsedZeroMeans256", [](BmpRecipe& s) { s.colorsUsed = 0; }},
        {"ShuffledPalette", [](BmpRecipe& s) { s.palette = shuffledGreys(256, 1); }},
        {"SeventeenEntries", [](BmpRecipe& s) { s.palette = shuffledGreys(17, 2); }},
        {"OneEntry",
            [](BmpRecipe& s) {
                s.palette = {{77, 77, 77}};
            }},
        {"OnlyTwoLevels",
            [](BmpRecipe& s) {
                s.palette = {{0, 0, 0}, {255, 255, 255}};
            }},
        {"GapBeforePixels", [](BmpRecipe& s) { s.pixelOffset = 14 + 40 + 1024 + 333; }},
        // The boundary of the palette-overlap check, with a declared entry count.
        {"PixelsRightAfterDeclaredPalette",
            [](BmpRecipe& s) {
                s.palette = shuffledGreys(17, 4), s.pixelOffset = 14 + 40 + 4 * 17;
            }},
        {"OnePixel", [](BmpRecipe& s) { s.width = 1, s.height = 1; }},
        {"WidestRow", [](BmpRecipe& s) { s.width = maxBmpSide, s.height = 1; }},
        {"TallestColumn", [](BmpRecipe& s) { s.width = 1, s.height = -maxBmpSide; }},
        // Pixel data of several megabyte-sized reads, which a binarizing read shares out among
        // threads.
        {"ManyReadsBottomUp", [](BmpRecipe& s) { s.width = 1203, s.height = 2900; }},
        {"ManyReadsTopDown", [](BmpRecipe& s) { s.width = 1203, s.height = -2900; }},
    };
    for (int width = 1; width <= 8; ++width) { // every padding of a row to 4 bytes
        static const char* names[]
            = {"Width1", "Width2", "Width3", "Width4", "Width5", "Width6", "Width7", "Width8"};
        cases.push_back({names[width - 1], [width](BmpRecipe& s) { s.width = width; }});
    }
    return cases;
}

class BmpGreyVariant : public ::testing::TestWithParam<GreyCase> { };

TEST_P(BmpGreyVariant, LoadsAsGreyWithThePaletteLevels)
{
    const BmpRecipe recipe = greyRecipe(GetParam());
    const auto file = buildBmp(recipe);
    ImageData image;
    ASSERT_EQ(decodeBmp(file, image), BmpError::Success);
    EXPECT_TRUE(image.isGrey8());
    EXPECT_EQ(image, expectedGrey(recipe));
    if (GetParam().qtReads) {
        EXPECT_TRUE(test::sameAsQt(test::readWithQt(file), image));
    }
}

// Binarized as it is read, a grey file gives what the binarizer makes of its grey image, at
// every threshold, the extremes included.
TEST_P(BmpGreyVariant, BinarizedAsReadMatchesTheBinarizerOnItsGreyImage)
{
    const BmpRecipe recipe = greyRecipe(GetParam());
    const auto file = buildBmp(recipe);
    MemoryImage grey(expectedGrey(recipe));
    for (int threshold : {0, 1, 77, 128, 200, 255}) {
        MemoryImage binarized;
        ThresholdBinarizer().Binarize(grey, binarized, threshold);
        BmpMemorySource source(file);
        ImageData image;
        ASSERT_EQ(
            decodeBmpBinarizingGrey(source, image, std::uint8_t(threshold)), BmpError::Success);
        ASSERT_EQ(image, binarized.data()) << "threshold " << threshold;
    }
}

INSTANTIATE_TEST_SUITE_P(Built, BmpGreyVariant, ::testing::ValuesIn(greyCases()),
    [](const auto& info) { return std::string(info.param.name); });

// A recognisable image that a refused file must leave exactly as it was.
ImageData sentinel()
{
    ImageData image(2, 2, 24, 1);
    std::iota(image.bytes(), image.bytes() + image.byteCount(), std::uint8_t(9));
    return image;
}

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// How far the peak resident memory rises while `work` runs, in MiB (at most 200), or -1 when
// it crashed. The peak is a high-water mark that never falls, so in this process it would hide
// anything below what an earlier test once used; `work` runs in a forked child instead, whose
// mark starts at its size at the fork.
int peakGrowthMebibytesInChild(const std::function<void()>& work)
{
    return test::runInChild([&] {
        const long before = peakResidentKilobytes();
        work();
        return int(std::min<long>((peakResidentKilobytes() - before) / 1024, 200));
    });
}

struct RefusalCase {
    const char* name;
    std::function<void(BmpRecipe&)> shape;
    BmpError code;
};

// Files that claim a huge image carry no rows: the reader must see from the length alone
// that they cannot hold it.
void huge(BmpRecipe& s, std::int32_t width, std::int32_t height)
{
    s.width = width;
    s.height = height;
    s.rowsWritten = 0;
}

const RefusalCase refusals[] = {
    {"Claims60000x60000", [](BmpRecipe& s) { huge(s, 60000, 60000); }, BmpError::TooLarge},
    {"Claims60000xMinus60000", [](BmpRecipe& s) { huge(s, 60000, -60000); }, BmpError::TooLarge},
    {"Claims65535x65535", [](BmpRecipe& s) { huge(s, 65535, 65535); }, BmpError::TooLarge},
    {"Claims16385Wide", [](BmpRecipe& s) { huge(s, 16385, 1); }, BmpError::TooLarge},
    {"HeightIntMin", [](BmpRecipe& s) { huge(s, 10, INT_MIN); }, BmpError::TooLarge},
    {"Claims16384x16384In5KB", [](BmpRecipe& s) { huge(s, 16384, 16384), s.rowsWritten = 0; },
        BmpError::Truncated},
    {"WidthMinusOne", [](BmpRecipe& s) { huge(s, -1, 64); }, BmpError::CorruptHeader},
    {"WidthZero", [](BmpRecipe& s) { huge(s, 0, 64); }, BmpError::CorruptHeader},
    {"HeightZero", [](BmpRecipe& s) { huge(s, 64, 0); }, BmpError::CorruptHeader},
    {"ColorsUsed257", [](BmpRecipe& s) { s.colorsUsed = 257; }, BmpError::CorruptHeader},
    {"ColorsUsedAllOnes", [](BmpRecipe& s) { s.colorsUsed = 0xFFFFFFFF; }, BmpError::CorruptHeader},
    {"PaletteOverlapsPixels", [](BmpRecipe& s) { s.pixelOffset = 14 + 40 + 4 * 100; },
        BmpError::CorruptHeader},
    // The pixels start one entry, or one byte, before the palette ends.
    {"PaletteOverlapsPixelsByOneEntry", [](BmpRecipe& s) { s.pixelOffset = 14 + 40 + 4 * 255; },
        BmpError::CorruptHeader},
    {"PaletteOverlapsPixelsByOneByte", [](BmpRecipe& s) { s.pixelOffset = 14 + 40 + 1024 - 1; },
        BmpError::CorruptHeader},
    {"DeclaredPaletteOverlapsPixelsByOneEntry",
        [](BmpRecipe& s) { s.palette = greyRamp(17), s.pixelOffset = 14 + 40 + 4 * 16; },
        BmpError::CorruptHeader},
    {"OffsetInsideHeader", [](BmpRecipe& s) { s.pixelOffset = 30; }, BmpError::CorruptHeader},
    {"OffsetZero", [](BmpRecipe& s) { s.pixelOffset = 0; }, BmpError::CorruptHeader},
    {"OffsetPastEnd", [](BmpRecipe& s) { s.offsetField = 0x7FFFFFF0; }, BmpError::Truncated},
    {"LastRowMissing", [](BmpRecipe& s) { s.rowsWritten = 4; }, BmpError::Truncated},
    {"TwoPlanes", [](BmpRecipe& s) { s.planes = 2; }, BmpError::CorruptHeader},
    {"ThreeBitsPerPixel", [](BmpRecipe& s) { s.bitsPerPixel = 3; }, BmpError::CorruptHeader},
    {"HeaderSize66", [](BmpRecipe& s) { s.infoHeaderSize = 66; }, BmpError::CorruptHeader},
    {"UnknownCompression", [](BmpRecipe& s) { s.compression = 99; }, BmpError::CorruptHeader},
    {"Rle8", [](BmpRecipe& s) { s.compression = 1; }, BmpError::UnsupportedVariant},
    {"SixteenBits", [](BmpRecipe& s) { s.bitsPerPixel = 16, s.palette.clear(); },
        BmpError::UnsupportedVariant},
    {"IndexBeyondPalette",
        [](BmpRecipe& s) { s.palette = greyRamp(16), s.pixels.assign(65, 3), s.pixels[64] = 16; },
        BmpError::PaletteIndexOutOfRange},
    {"FourBitIndexBeyondPalette",
        [](BmpRecipe& s) {
            s.bitsPerPixel = 4, s.palette = greyRamp(5), s.pixels.assign(65, 4), s.pixels[7] = 5;
        },
        BmpError::PaletteIndexOutOfRange},
    {"OneEntryTwoLevelWithIndexOne",
        [](BmpRecipe& s) {
            s.bitsPerPixel = 1, s.palette = greyRamp(1), s.pixels.assign(65, 0), s.pixels[64] = 1;
        },
        BmpError::PaletteIndexOutOfRange},
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class BmpRefusal : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(BmpRefusal, IsRefusedWithItsCodeWithoutAllocating)
{
    BmpRecipe recipe;
    recipe.width = 13;
    recipe.height = 5;
    recipe.palette = greyRamp(256);
    GetParam().shape(recipe);
    const auto file = buildBmp(recipe);
    ASSERT_LT(file.size(), 20000u);

    ImageData image = sentinel();
    EXPECT_EQ(decodeBmp(file, image), GetParam().code);
    EXPECT_EQ(image, sentinel());
    const int growth = peakGrowthMebibytesInChild([&] {
        ImageData target = sentinel();
        static_cast<void>(decodeBmp(file, target));
    });
    EXPECT_GE(growth, 0) << "the decoding child crashed";
    EXPECT_LT(growth, 10) << "MiB of peak memory for a refused file";
}

INSTANTIATE_TEST_SUITE_P(Built, BmpRefusal, ::testing::ValuesIn(refusals),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpTruncation, Pal8gsCutAtEveryLengthIsRefused)
{
    const auto whole = test::readBytes(test::bmpSuite() / "g/pal8gs.bmp");
    ASSERT_EQ(whole.size(), 9254u);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        ImageData image = sentinel();
        const BmpError code = decodeBmp(std::span<const std::uint8_t>(whole.data(), length), image);
        ASSERT_NE(code, BmpError::Success) << "length " << length;
        ASSERT_EQ(image, sentinel()) << "length " << length;
        if (length >= 54) {
            ASSERT_EQ(code, BmpError::Truncated) << "length " << length;
        }
    }
    ImageData image;
    EXPECT_EQ(decodeBmp(whole, image), BmpError::Success);
}

// Two-level files: white is the brighter entry, the image's row padding stays 0 at every
// width, and a palette of two equal entries keeps the picture's tone.
TEST(BmpTwoLevel, BitsLandLowBitFirstWithBrighterEntryWhite)
{
    for (std::int32_t width : {1, 7, 8, 9, 31, 63, 64, 65, 70, 130}) {
        for (bool whiteFirst : {false, true}) {
            BmpRecipe recipe;
            recipe.width = width;
            recipe.height = 3;
            recipe.bitsPerPixel = 1;
            recipe.palette = {{20, 20, 20}, {230, 230, 230}};
            if (whiteFirst)
                std::swap(recipe.palette[0], recipe.palette[1]);
            recipe.pixels = randomIndices(recipe, std::uint32_t(width));
            ImageData image;
            ASSERT_EQ(decodeBmp(buildBmp(recipe), image), BmpError::Success);
            ASSERT_EQ(image.bitsPerPixel(), 1);
            ImageData expected(width, 3, 1, 0);
            for (std::int32_t y = 0; y < 3; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    expected.setBit(
                        x, y, (recipe.pixels[std::size_t(y * width + x)] == 1) != whiteFirst);
            EXPECT_EQ(image, expected) << "width " << width << " white first " << whiteFirst;
        }
    }
}

TEST(BmpTwoLevel, EqualEntriesKeepTheirTone)
{
    for (std::uint8_t level : {std::uint8_t(10), std::uint8_t(200)}) {
        BmpRecipe recipe;
        recipe.width = 9;
        recipe.height = 2;
        recipe.bitsPerPixel = 1;
        recipe.palette = {{level, level, level}, {level, level, level}};
        recipe.pixels = randomIndices(recipe, 5);
        ImageData image;
        ASSERT_EQ(decodeBmp(buildBmp(recipe), image), BmpError::Success);
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 9; ++x)
                EXPECT_EQ(image.bit(x, y), level >= 128) << x << "," << y;
    }
}

// Two and four bits per pixel keep their indices and palette, so a grey 4-bit file is a
// palette image, never mistaken for 8-bit grey.
TEST(BmpPacked, TwoAndFourBitFilesBecomePaletteImages)
{
    for (std::uint16_t bits : {std::uint16_t(2), std::uint16_t(4)}) {
        BmpRecipe recipe;
        recipe.width = 11;
        recipe.height = 3;
        recipe.bitsPerPixel = bits;
        recipe.palette = greyRamp(bits == 2 ? 3 : 12);
        recipe.pixels = randomIndices(recipe, bits);
        ImageData image;
        ASSERT_EQ(decodeBmp(buildBmp(recipe), image), BmpError::Success);
        EXPECT_EQ(image.bitsPerPixel(), 8);
        EXPECT_EQ(image.colorType(), 2);
        EXPECT_EQ(image.palette(), recipe.palette);
        for (std::size_t i = 0; i < recipe.pixels.size(); ++i)
            ASSERT_EQ(image.bytes()[i], recipe.pixels[i]) << bits << " bits, pixel " << i;
    }
}

// A bitmap in memory that reads as a file may fail: a read of bytes past `truncatedFrom` with
// Truncated, else of bytes past `readFailsFrom` with ReadFailed; concurrently or not.
class FailingSource final : public BmpByteSource {
public:
    FailingSource(std::span<const std::uint8_t> bytes, bool concurrent, std::uint64_t readFailsFrom,
        std::uint64_t truncatedFrom)
        : m_bytes(bytes)
        , m_concurrent(concurrent)
        , m_readFailsFrom(readFailsFrom)
        , m_truncatedFrom(truncatedFrom)
    {
    }
    std::uint64_t size() const override { return m_bytes.size(); }
    bool readsConcurrently() const override { return m_concurrent; }
    BmpError read(std::uint64_t offset, std::size_t count, std::span<const std::uint8_t>& view,
        std::vector<std::uint8_t>& scratch) override
    {
        if (offset + count > m_truncatedFrom)
            return BmpError::Truncated;
        if (offset + count > m_readFailsFrom)
            return BmpError::ReadFailed;
        scratch.assign(m_bytes.begin() + std::ptrdiff_t(offset),
            m_bytes.begin() + std::ptrdiff_t(offset + count));
        view = scratch;
        return BmpError::Success;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_concurrent;
    std::uint64_t m_readFailsFrom;
    std::uint64_t m_truncatedFrom;
};

// Read on threads or in order, a grey file binarized as it is read fails with the failure of
// its first pixel read that failed, even where a later read failed first, and leaves the image
// as it was.
TEST(BmpBinarizingGrey, ReportsTheFirstFailedReadOnThreadsAsInOrder)
{
    BmpRecipe recipe;
    recipe.width = 1500;
    recipe.height = 4000; // six reads of about a megabyte
    recipe.palette = greyRamp(256);
    recipe.pixels = randomIndices(recipe, 11);
    const auto file = buildBmp(recipe);
    const std::uint64_t pixelsAt = 14 + 40 + 1024;
    const std::uint64_t million = 1000000;
    for (const bool concurrent : {false, true}) {
        for (const auto& [readFailsFrom, truncatedFrom, expected] :
            {std::tuple {pixelsAt + 2 * million + million / 2, pixelsAt + 3 * million + million / 2,
                 BmpError::ReadFailed},
                std::tuple {pixelsAt + 4 * million + million / 2, pixelsAt + million + million / 2,
                    BmpError::Truncated}}) {
            FailingSource source(file, concurrent, readFailsFrom, truncatedFrom);
            ImageData image = sentinel();
            EXPECT_EQ(decodeBmpBinarizingGrey(source, image, 128), expected)
                << (concurrent ? "on threads" : "in order") << ", read fails from " << readFailsFrom
                << ", truncated from " << truncatedFrom;
            EXPECT_EQ(image, sentinel());
        }
    }
}

// Only grey files are binarized as they are read: the others decode as they always do, so
// that a caller still sees their depth.
TEST(BmpBinarizingGrey, LeavesFilesOfOtherKindsAsTheyDecode)
{
    BmpRecipe palette;
    palette.width = 11;
    palette.height = 3;
    palette.palette = {{10, 20, 30}, {200, 100, 0}, {255, 255, 255}};
    palette.pixels = randomIndices(palette, 5);
    BmpRecipe twoLevel = palette;
    twoLevel.bitsPerPixel = 1;
    twoLevel.palette = {{0, 0, 0}, {255, 255, 255}};
    twoLevel.pixels = randomIndices(twoLevel, 6);
    BmpRecipe colour = palette;
    colour.bitsPerPixel = 24;
    colour.palette.clear();
    colour.pixels.assign(33, 0x806040);
    BmpRecipe packedGrey = palette;
    packedGrey.bitsPerPixel = 4;
    packedGrey.palette = greyRamp(12);
    packedGrey.pixels = randomIndices(packedGrey, 7);
    for (const BmpRecipe* recipe : {&palette, &twoLevel, &colour, &packedGrey}) {
        const auto file = buildBmp(*recipe);
        ImageData decoded;
        ASSERT_EQ(decodeBmp(file, decoded), BmpError::Success);
        BmpMemorySource source(file);
        ImageData image;
        ASSERT_EQ(decodeBmpBinarizingGrey(source, image, 128), BmpError::Success);
        EXPECT_EQ(image, decoded) << recipe->bitsPerPixel << " bits";
    }
}

} // namespace
} // namespace qel
