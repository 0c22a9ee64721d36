// The BMP suite (good, questionable and bad files): every file gives its expected outcome,
// and every file we decode shows what Qt's reader shows.
#include "BmpFixture.h"
#include "BmpQtOracle.h"

#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/MemoryImage.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace qel {
namespace {

using test::bmpSuite;

struct Outcome {
    BmpError code;
    std::int32_t bitsPerPixel = 0;
    std::int32_t colorType = 0;
};

constexpr Outcome grey8 {BmpError::Success, 8, 0};
constexpr Outcome indexed {BmpError::Success, 8, 2};
constexpr Outcome twoLevel {BmpError::Success, 1, 0};
constexpr Outcome rgb24 {BmpError::Success, 24, 1};
constexpr Outcome rgb32 {BmpError::Success, 32, 1};
constexpr Outcome unsupported {BmpError::UnsupportedVariant};
constexpr Outcome corrupt {BmpError::CorruptHeader};

struct CorpusCase {
    const char* file;
    Outcome outcome;
    bool qtComparable = true; // false where Qt cannot read it or reads it differently
};

// Why some are not comparable: Qt 6.4 reads no 2-bit file and no 16-byte OS/2 header, and
// on pal8os2sp it takes a full 256-entry palette, reading pixels as palette.
const CorpusCase corpus[] = {
    {"g/pal1.bmp", twoLevel},
    {"g/pal1bg.bmp", twoLevel},
    {"g/pal1wb.bmp", twoLevel},
    {"g/pal4.bmp", indexed},
    {"g/pal4gs.bmp", indexed}, // a grey palette, but 4 bits: not 8-bit grey
    {"g/pal4rle.bmp", unsupported},
    {"g/pal8-0.bmp", indexed},
    {"g/pal8.bmp", indexed},
    {"g/pal8gs.bmp", grey8},
    {"g/pal8nonsquare.bmp", indexed},
    {"g/pal8os2.bmp", indexed},
    {"g/pal8rle.bmp", unsupported},
    {"g/pal8topdown.bmp", indexed},
    {"g/pal8v4.bmp", indexed},
    {"g/pal8v5.bmp", indexed},
    {"g/pal8w124.bmp", indexed},
    {"g/pal8w125.bmp", indexed},
    {"g/pal8w126.bmp", indexed},
    {"g/rgb16-565.bmp", unsupported},
    {"g/rgb16-565pal.bmp", unsupported},
    {"g/rgb16.bmp", unsupported},
    {"g/rgb16bfdef.bmp", unsupported},
    {"g/rgb24.bmp", rgb24},
    {"g/rgb24pal.bmp", rgb24},
    {"g/rgb32.bmp", rgb32},
    {"g/rgb32bf.bmp", unsupported},
    {"g/rgb32bfdef.bmp", unsupported},
    {"q/pal1huffmsb.bmp", unsupported},
    {"q/pal1p1.bmp", twoLevel},
    {"q/pal2.bmp", indexed, false},
    {"q/pal2color.bmp", indexed, false},
    {"q/pal4rlecut.bmp", unsupported},
    {"q/pal4rletrns.bmp", unsupported},
    {"q/pal8offs.bmp", indexed},
    {"q/pal8os2-hs.bmp", indexed},
    {"q/pal8os2-sz.bmp", indexed},
    {"q/pal8os2sp.bmp", indexed, false},
    {"q/pal8os2v2-16.bmp", indexed, false},
    {"q/pal8os2v2-40sz.bmp", indexed},
    {"q/pal8os2v2-sz.bmp", indexed},
    {"q/pal8os2v2.bmp", indexed},
    {"q/pal8oversizepal.bmp", corrupt}, // 300 entries
    {"q/pal8rlecut.bmp", unsupported},
    {"q/pal8rletrns.bmp", unsupported},
    {"q/rgb16-231.bmp", unsupported},
    {"q/rgb16-3103.bmp", unsupported},
    {"q/rgb16faketrns.bmp", unsupported},
    {"q/rgb24jpeg.bmp", unsupported},
    {"q/rgb24largepal.bmp", rgb24},
    {"q/rgb24lprof.bmp", rgb24},
    {"q/rgb24png.bmp", unsupported},
    {"q/rgb24rle24.bmp", unsupported},
    {"q/rgb32-111110.bmp", unsupported},
    {"q/rgb32-7187.bmp", unsupported},
    {"q/rgb32-xbgr.bmp", unsupported},
    {"q/rgb32fakealpha.bmp", rgb32},
    {"q/rgb32h52.bmp", unsupported},
    {"q/rgba16-1924.bmp", unsupported},
    {"q/rgba16-4444.bmp", unsupported},
    {"q/rgba16-5551.bmp", unsupported},
    {"q/rgba32-1.bmp", unsupported},
    {"q/rgba32-1010102.bmp", unsupported},
    {"q/rgba32-2.bmp", unsupported},
    {"q/rgba32-61754.bmp", unsupported},
    {"q/rgba32-81284.bmp", unsupported},
    {"q/rgba32abf.bmp", unsupported},
    {"q/rgba32h56.bmp", unsupported},
    {"q/rgba64.bmp", unsupported},
    {"b/badbitcount.bmp", corrupt},
    {"b/badbitssize.bmp", twoLevel}, // biSizeImage is not needed for BI_RGB
    {"b/baddens1.bmp", twoLevel}, // the resolution is not used
    {"b/baddens2.bmp", twoLevel},
    {"b/badfilesize.bmp", twoLevel}, // bfSize is not needed either
    {"b/badheadersize.bmp", corrupt},
    {"b/badpalettesize.bmp", corrupt},
    {"b/badplanes.bmp", corrupt},
    {"b/badrle.bmp", unsupported},
    {"b/badrle4.bmp", unsupported},
    {"b/badrle4bis.bmp", unsupported},
    {"b/badrle4ter.bmp", unsupported},
    {"b/badrlebis.bmp", unsupported},
    {"b/badrleter.bmp", unsupported},
    {"b/badwidth.bmp", corrupt},
    {"b/pal8badindex.bmp", {BmpError::PaletteIndexOutOfRange}},
    {"b/reallybig.bmp", {BmpError::TooLarge}},
    {"b/rgb16-880.bmp", unsupported},
    {"b/rletopdown.bmp", unsupported},
    {"b/shortfile.bmp", {BmpError::Truncated}},
};

void PrintTo(const CorpusCase& c, std::ostream* out)
{
    *out << c.file;
}

class BmpCorpus : public ::testing::TestWithParam<CorpusCase> { };

// A recognisable image that a failed load must leave exactly as it was.
ImageData sentinel()
{
    ImageData image(3, 2, 8, 0);
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.bytes()[i] = std::uint8_t(40 + i);
    return image;
}

TEST_P(BmpCorpus, GivesItsOutcomeAndAgreesWithQt)
{
    const CorpusCase& c = GetParam();
    const auto path = bmpSuite() / c.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;

    MemoryImage image(sentinel());
    BmpFileAccess access;
    access.FilePath(path.string());
    access.LoadImage(image);
    std::int32_t code = 1;
    access.GetLastError(code);
    ASSERT_EQ(code, std::int32_t(c.outcome.code)) << access.lastErrorDetail();

    if (c.outcome.code != BmpError::Success) {
        EXPECT_EQ(image.data(), sentinel());
        return;
    }
    EXPECT_EQ(image.BitsPerPixel(), c.outcome.bitsPerPixel);
    EXPECT_EQ(image.ColorType(), c.outcome.colorType);
    EXPECT_EQ(image.data().byteCount(), image.data().stride() * std::size_t(image.Height()));
    if (c.qtComparable) {
        EXPECT_TRUE(test::sameAsQt(test::readWithQt(path), image.data()));
    }
}

std::string caseName(const ::testing::TestParamInfo<CorpusCase>& info)
{
    std::string name = info.param.file;
    name.resize(name.size() - 4); // ".bmp"
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpCorpus, ::testing::ValuesIn(corpus), caseName);

QByteArray md5(const std::uint8_t* bytes, std::size_t count)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(count)),
        QCryptographicHash::Md5)
        .toHex();
}

// The one grey file of the suite, by its published checksums: the grey levels as loaded,
// and the indices, seen by giving the same file an identity ramp as palette.
TEST(BmpCorpusReference, Pal8gsGivesBothReferenceChecksums)
{
    auto bytes = test::readBytes(bmpSuite() / "g/pal8gs.bmp");
    ImageData grey;
    ASSERT_EQ(decodeBmp(bytes, grey), BmpError::Success);
    ASSERT_EQ(grey.width(), 127);
    ASSERT_EQ(grey.height(), 64);
    EXPECT_EQ(md5(grey.bytes(), grey.byteCount()), "f3983fe0c7523c1fddd54770dce00da7");

    const std::uint32_t entries = test::get32(bytes, 46);
    ASSERT_EQ(entries, 252u);
    for (std::uint32_t i = 0; i < entries; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            bytes[54 + 4 * i + c] = std::uint8_t(i);
    ImageData indices;
    ASSERT_EQ(decodeBmp(bytes, indices), BmpError::Success);
    ASSERT_TRUE(indices.isGrey8());
    EXPECT_EQ(md5(indices.bytes(), indices.byteCount()), "f7593dd1a4922c2f6b945f05f61740f7");
}

// Files of the suite that show one picture in different encodings decode to one image.
std::vector<PaletteEntry> coloursOf(const ImageData& image)
{
    std::vector<PaletteEntry> colours;
    for (std::int32_t y = 0; y < image.height(); ++y)
        for (std::int32_t x = 0; x < image.width(); ++x)
            colours.push_back(image.palette().at(image.row(y)[x]));
    return colours;
}

ImageData load(const char* file)
{
    ImageData image;
    EXPECT_EQ(decodeBmp(test::readBytes(bmpSuite() / file), image), BmpError::Success) << file;
    return image;
}

TEST(BmpCorpusReference, OnePictureInEveryHeaderAndOrientation)
{
    const auto reference = coloursOf(load("g/pal8.bmp"));
    for (const char* file :
        {"g/pal8topdown.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "g/pal8os2.bmp", "q/pal8os2v2.bmp",
            "q/pal8os2v2-16.bmp", "q/pal8offs.bmp", "q/pal8os2sp.bmp", "g/pal8-0.bmp"})
        EXPECT_EQ(coloursOf(load(file)), reference) << file;
}

TEST(BmpCorpusReference, TwoLevelFilesMapTheBrighterEntryToWhite)
{
    const ImageData blackFirst = load("g/pal1.bmp");
    EXPECT_EQ(load("g/pal1wb.bmp"), blackFirst); // palette and bits both swapped
    EXPECT_EQ(load("g/pal1bg.bmp"), blackFirst); // green is brighter than blue
}

} // namespace
} // namespace qel
