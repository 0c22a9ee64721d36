// The reader on files built byte by byte: the grey variants it must accept with the right
// pixels, and the malformed headers and lengths it must refuse without touching the image.
#include "BmpFixture.h"
#include "BmpQtOracle.h"

#include "imaging/core/BmpReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <numeric>
#include <random>
#include <sys/resource.h>

namespace qel {
namespace {

    using test::BmpSpec;
    using test::buildBmp;
    using test::greyRamp;

    // Random indices below the palette's size, top row first.
    std::vector<std::uint32_t> randomIndices(const BmpSpec& spec, std::uint32_t seed)
    {
        std::mt19937 random(seed);
        const std::size_t rows = std::size_t(std::abs(std::int64_t(spec.height)));
        std::vector<std::uint32_t> pixels(std::size_t(spec.width) * rows);
        const auto limit = std::uint32_t(spec.palette.size());
        for (auto& p : pixels)
            p = random() % limit;
        return pixels;
    }

    // The 8-bit grey image that a grey spec shows.
    ImageData expectedGrey(const BmpSpec& spec)
    {
        ImageData image(spec.width, std::abs(spec.height), 8, 0);
        for (std::size_t i = 0; i < image.byteCount(); ++i)
            image.bytes()[i] = spec.palette[spec.pixels[i]].red;
        return image;
    }

    struct GreyCase {
        const char* name;
        std::function<void(BmpSpec&)> shape;
        bool qtReads = true; // Qt wants a full palette after an OS/2 core header
    };

    void PrintTo(const GreyCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    BmpSpec greySpec(const GreyCase& c)
    {
        BmpSpec spec;
        spec.width = 13;
        spec.height = 5;
        spec.palette = greyRamp(256);
        c.shape(spec);
        spec.pixels = randomIndices(spec, 7);
        return spec;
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
            { "BottomUpIdentityRamp", [](BmpSpec&) {} },
            { "TopDown", [](BmpSpec& s) { s.height = -s.height; } },
            { "V4Header", [](BmpSpec& s) { s.infoHeaderSize = 108; } },
            { "V5Header", [](BmpSpec& s) { s.infoHeaderSize = 124; } },
            { "V5HeaderTopDown", [](BmpSpec& s) { s.infoHeaderSize = 124, s.height = -9; } },
            { "Os2CoreHeader", [](BmpSpec& s) { s.infoHeaderSize = 12; } },
            { "Os2CoreHeaderSmallPalette",
                [](BmpSpec& s) { s.infoHeaderSize = 12, s.palette = shuffledGreys(40, 3); },
                false },
            { "ColorsUsedZeroMeans256", [](BmpSpec& s) { s.colorsUsed = 0; } },
            { "ShuffledPalette", [](BmpSpec& s) { s.palette = shuffledGreys(256, 1); } },
            { "SeventeenEntries", [](BmpSpec& s) { s.palette = shuffledGreys(17, 2); } },
            { "OneEntry",
                [](BmpSpec& s) {
                    s.palette = { { 77, 77, 77 } };
                } },
            { "OnlyTwoLevels",
                [](BmpSpec& s) {
                    s.palette = { { 0, 0, 0 }, { 255, 255, 255 } };
                } },
            { "GapBeforePixels", [](BmpSpec& s) { s.pixelOffset = 14 + 40 + 1024 + 333; } },
            { "OnePixel", [](BmpSpec& s) { s.width = 1, s.height = 1; } },
            { "WidestRow", [](BmpSpec& s) { s.width = maxBmpSide, s.height = 1; } },
            { "TallestColumn", [](BmpSpec& s) { s.width = 1, s.height = -maxBmpSide; } },
        };
        for (int width = 1; width <= 8; ++width) { // every padding of a row to 4 bytes
            static const char* names[] = { "Width1", "Width2", "Width3", "Width4", "Width5",
                "Width6", "Width7", "Width8" };
            cases.push_back({ names[width - 1], [width](BmpSpec& s) { s.width = width; } });
        }
        return cases;
    }

    class BmpGreyVariant : public ::testing::TestWithParam<GreyCase> { };

    TEST_P(BmpGreyVariant, LoadsAsGreyWithThePaletteLevels)
    {
        const BmpSpec spec = greySpec(GetParam());
        const auto file = buildBmp(spec);
        ImageData image;
        ASSERT_EQ(decodeBmp(file, image), BmpError::Success);
        EXPECT_TRUE(image.isGrey8());
        EXPECT_EQ(image, expectedGrey(spec));
        if (GetParam().qtReads) {
            EXPECT_TRUE(test::sameAsQt(test::readWithQt(file), image));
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

    struct RefusalCase {
        const char* name;
        std::function<void(BmpSpec&)> shape;
        BmpError code;
    };

    // Files that claim a huge image carry no rows: the reader must see from the length alone
    // that they cannot hold it.
    void huge(BmpSpec& s, std::int32_t width, std::int32_t height)
    {
        s.width = width;
        s.height = height;
        s.rowsWritten = 0;
    }

    const RefusalCase refusals[] = {
        { "Claims60000x60000", [](BmpSpec& s) { huge(s, 60000, 60000); }, BmpError::TooLarge },
        { "Claims60000xMinus60000", [](BmpSpec& s) { huge(s, 60000, -60000); },
            BmpError::TooLarge },
        { "Claims65535x65535", [](BmpSpec& s) { huge(s, 65535, 65535); }, BmpError::TooLarge },
        { "Claims16385Wide", [](BmpSpec& s) { huge(s, 16385, 1); }, BmpError::TooLarge },
        { "HeightIntMin", [](BmpSpec& s) { huge(s, 10, INT_MIN); }, BmpError::TooLarge },
        { "Claims16384x16384In5KB", [](BmpSpec& s) { huge(s, 16384, 16384), s.rowsWritten = 0; },
            BmpError::Truncated },
        { "WidthMinusOne", [](BmpSpec& s) { huge(s, -1, 64); }, BmpError::CorruptHeader },
        { "WidthZero", [](BmpSpec& s) { huge(s, 0, 64); }, BmpError::CorruptHeader },
        { "HeightZero", [](BmpSpec& s) { huge(s, 64, 0); }, BmpError::CorruptHeader },
        { "ColorsUsed257", [](BmpSpec& s) { s.colorsUsed = 257; }, BmpError::CorruptHeader },
        { "ColorsUsedAllOnes", [](BmpSpec& s) { s.colorsUsed = 0xFFFFFFFF; },
            BmpError::CorruptHeader },
        { "PaletteOverlapsPixels", [](BmpSpec& s) { s.pixelOffset = 14 + 40 + 4 * 100; },
            BmpError::CorruptHeader },
        { "OffsetInsideHeader", [](BmpSpec& s) { s.pixelOffset = 30; }, BmpError::CorruptHeader },
        { "OffsetZero", [](BmpSpec& s) { s.pixelOffset = 0; }, BmpError::CorruptHeader },
        { "OffsetPastEnd", [](BmpSpec& s) { s.offsetField = 0x7FFFFFF0; }, BmpError::Truncated },
        { "LastRowMissing", [](BmpSpec& s) { s.rowsWritten = 4; }, BmpError::Truncated },
        { "TwoPlanes", [](BmpSpec& s) { s.planes = 2; }, BmpError::CorruptHeader },
        { "ThreeBitsPerPixel", [](BmpSpec& s) { s.bitsPerPixel = 3; }, BmpError::CorruptHeader },
        { "HeaderSize66", [](BmpSpec& s) { s.infoHeaderSize = 66; }, BmpError::CorruptHeader },
        { "UnknownCompression", [](BmpSpec& s) { s.compression = 99; }, BmpError::CorruptHeader },
        { "Rle8", [](BmpSpec& s) { s.compression = 1; }, BmpError::UnsupportedVariant },
        { "SixteenBits", [](BmpSpec& s) { s.bitsPerPixel = 16, s.palette.clear(); },
            BmpError::UnsupportedVariant },
        { "IndexBeyondPalette",
            [](BmpSpec& s) { s.palette = greyRamp(16), s.pixels.assign(65, 3), s.pixels[64] = 16; },
            BmpError::PaletteIndexOutOfRange },
        { "FourBitIndexBeyondPalette",
            [](BmpSpec& s) {
                s.bitsPerPixel = 4, s.palette = greyRamp(5), s.pixels.assign(65, 4),
                s.pixels[7] = 5;
            },
            BmpError::PaletteIndexOutOfRange },
        { "OneEntryTwoLevelWithIndexOne",
            [](BmpSpec& s) {
                s.bitsPerPixel = 1, s.palette = greyRamp(1), s.pixels.assign(65, 0),
                s.pixels[64] = 1;
            },
            BmpError::PaletteIndexOutOfRange },
    };

    void PrintTo(const RefusalCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class BmpRefusal : public ::testing::TestWithParam<RefusalCase> { };

    TEST_P(BmpRefusal, IsRefusedWithItsCodeWithoutAllocating)
    {
        BmpSpec spec;
        spec.width = 13;
        spec.height = 5;
        spec.palette = greyRamp(256);
        GetParam().shape(spec);
        const auto file = buildBmp(spec);
        ASSERT_LT(file.size(), 20000u);

        const long before = peakResidentKilobytes();
        ImageData image = sentinel();
        EXPECT_EQ(decodeBmp(file, image), GetParam().code);
        EXPECT_EQ(image, sentinel());
        EXPECT_LT(peakResidentKilobytes() - before, 10 * 1024);
    }

    INSTANTIATE_TEST_SUITE_P(Built, BmpRefusal, ::testing::ValuesIn(refusals),
        [](const auto& info) { return std::string(info.param.name); });

    TEST(BmpTruncation, Pal8gsCutAtEveryLengthIsRefused)
    {
        const auto whole = test::readBytes(test::bmpSuite() / "g/pal8gs.bmp");
        ASSERT_EQ(whole.size(), 9254u);
        for (std::size_t length = 0; length < whole.size(); ++length) {
            ImageData image = sentinel();
            const BmpError code
                = decodeBmp(std::span<const std::uint8_t>(whole.data(), length), image);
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
        for (std::int32_t width : { 1, 7, 8, 9, 31, 63, 64, 65, 70, 130 }) {
            for (bool whiteFirst : { false, true }) {
                BmpSpec spec;
                spec.width = width;
                spec.height = 3;
                spec.bitsPerPixel = 1;
                spec.palette = { { 20, 20, 20 }, { 230, 230, 230 } };
                if (whiteFirst)
                    std::swap(spec.palette[0], spec.palette[1]);
                spec.pixels = randomIndices(spec, std::uint32_t(width));
                ImageData image;
                ASSERT_EQ(decodeBmp(buildBmp(spec), image), BmpError::Success);
                ASSERT_EQ(image.bitsPerPixel(), 1);
                ImageData expected(width, 3, 1, 0);
                for (std::int32_t y = 0; y < 3; ++y)
                    for (std::int32_t x = 0; x < width; ++x)
                        expected.setBit(
                            x, y, (spec.pixels[std::size_t(y * width + x)] == 1) != whiteFirst);
                EXPECT_EQ(image, expected) << "width " << width << " white first " << whiteFirst;
            }
        }
    }

    TEST(BmpTwoLevel, EqualEntriesKeepTheirTone)
    {
        for (std::uint8_t level : { std::uint8_t(10), std::uint8_t(200) }) {
            BmpSpec spec;
            spec.width = 9;
            spec.height = 2;
            spec.bitsPerPixel = 1;
            spec.palette = { { level, level, level }, { level, level, level } };
            spec.pixels = randomIndices(spec, 5);
            ImageData image;
            ASSERT_EQ(decodeBmp(buildBmp(spec), image), BmpError::Success);
            for (std::int32_t y = 0; y < 2; ++y)
                for (std::int32_t x = 0; x < 9; ++x)
                    EXPECT_EQ(image.bit(x, y), level >= 128) << x << "," << y;
        }
    }

    // Two and four bits per pixel keep their indices and palette, so a grey 4-bit file is a
    // palette image, never mistaken for 8-bit grey.
    TEST(BmpPacked, TwoAndFourBitFilesBecomePaletteImages)
    {
        for (std::uint16_t bits : { std::uint16_t(2), std::uint16_t(4) }) {
            BmpSpec spec;
            spec.width = 11;
            spec.height = 3;
            spec.bitsPerPixel = bits;
            spec.palette = greyRamp(bits == 2 ? 3 : 12);
            spec.pixels = randomIndices(spec, bits);
            ImageData image;
            ASSERT_EQ(decodeBmp(buildBmp(spec), image), BmpError::Success);
            EXPECT_EQ(image.bitsPerPixel(), 8);
            EXPECT_EQ(image.colorType(), 2);
            EXPECT_EQ(image.palette(), spec.palette);
            for (std::size_t i = 0; i < spec.pixels.size(); ++i)
                ASSERT_EQ(image.bytes()[i], spec.pixels[i]) << bits << " bits, pixel " << i;
        }
    }

} // namespace
} // namespace qel
