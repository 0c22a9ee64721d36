// The image file reader of the batch: grey PNG and TIFF decoded to their exact levels, the
// workstation's image message for what is not grey, the decoders' reasons for broken files,
// the bitmap reader's message for anything else, and the byte limit checked before allocation.
#include "measurement/ImageFileRead.h"
#include "measurement/MeasurementParameters.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qel {
namespace {

// Levels that differ in every pixel: a fault in row order, byte order or width shows.
std::vector<std::uint16_t> rampLevels(int width, int height, int bits)
{
    std::vector<std::uint16_t> levels;
    // Row by row from the top, each row 1009 above the last. In 16 bits the first row passes 255
    // at x = 7 with 259, whose two bytes are 1 and 3, so a lost or swapped byte changes the level;
    // in 8 bits the same sum wraps at 256.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            levels.push_back(std::uint16_t((x * 37 + y * 1009) % (bits == 16 ? 65536 : 256)));
    return levels;
}

// Turns the reader's raw bytes back into one number per pixel, stepping one byte for 8 bits and
// two for 16. The depth must be at least 8, since a smaller one gives a step of 0 and the loop
// would not end.
std::vector<std::uint16_t> levelsOf(const ImageFileReading& reading)
{
    std::vector<std::uint16_t> levels;
    for (std::size_t i = 0; i < reading.levels.size(); i += std::size_t(reading.bitsPerPixel / 8)) {
        std::uint16_t level = reading.levels[i];
        // Two bytes are copied in the machine's own order; memcpy avoids reading a 16-bit value
        // through a byte pointer that may not be aligned for it.
        if (reading.bitsPerPixel == 16)
            std::memcpy(&level, &reading.levels[i], 2);
        levels.push_back(level);
    }
    return levels;
}

// Writes the ramp as a grey PNG through Qt. The ASSERT returns from this helper only, so a failed
// save is recorded but the calling test goes on to read the file.
void writePng(const std::string& path, int width, int height, int bits)
{
    QImage picture(
        width, height, bits == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    const auto levels = rampLevels(width, height, bits);
    // Each row is addressed through scanLine because QImage pads rows to a multiple of four bytes:
    // 13 pixels of 8 bits take 16 bytes, so one running pointer would drift.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint16_t level = levels[std::size_t(y * width + x)];
            if (bits == 16)
                reinterpret_cast<quint16*>(picture.scanLine(y))[x] = level;
            else
                picture.scanLine(y)[x] = uchar(level);
        }
    // The format is named because the path may have no extension from which Qt could choose one.
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
}

// Writes the ramp as an LZW-compressed TIFF with interleaved samples: one sample gives a grey
// image, three give the colour image that the reader must refuse.
void writeTiff(const std::string& path, int width, int height, int bits, int samples)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
    TIFFSetField(
        tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Three rows per strip split the 7-row image into strips of 3, 3 and 1, so the reader has to
    // join several strips and cope with a short last one.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(3));
    // The ramp runs over samples, not pixels: with three samples a row holds width * 3 levels, and
    // the index below uses the same row length.
    const auto levels = rampLevels(width * samples, height, bits);
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < width * samples; ++x) {
            const std::uint16_t level = levels[std::size_t(y * width * samples + x)];
            row.push_back(std::uint8_t(level));
            // The low byte goes first, as a little-endian machine holds a 16-bit sample in memory,
            // which is the form libtiff expects: 259 becomes 3, then 1.
            if (bits == 16)
                row.back() = std::uint8_t(level), row.push_back(std::uint8_t(level >> 8));
        }
        ASSERT_GE(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 0);
    }
    // Closing writes the directory that describes the image; without it the file could not be read
    // back.
    TIFFClose(tiff);
}

struct GreyCase {
    const char* name;
    std::function<void(const std::string&)> write;
    int bits;
    friend void PrintTo(const GreyCase& row, std::ostream* os) { *os << row.name; }
};

class GreyFileTest : public ::testing::TestWithParam<GreyCase> { };

TEST_P(GreyFileTest, GivesTheExactLevels)
{
    QTemporaryDir folder;
    // The name has no extension, so the reader can tell PNG from TIFF only by the content.
    const std::string path = folder.filePath(QStringLiteral("image")).toStdString();
    GetParam().write(path);
    // A limit of 0 means no limit: these images have 91 or 182 bytes of pixels and must still be
    // read.
    const ImageFileReading reading = readImageFile(path, 0);
    ASSERT_TRUE(reading.ok()) << reading.failure;
    EXPECT_FALSE(reading.bitmap);
    // An odd width that is no multiple of four shows up any row padding that gets into the levels.
    EXPECT_EQ(reading.width, 13);
    EXPECT_EQ(reading.height, 7);
    EXPECT_EQ(reading.bitsPerPixel, GetParam().bits);
    EXPECT_EQ(levelsOf(reading), rampLevels(13, 7, GetParam().bits));
}

INSTANTIATE_TEST_SUITE_P(Cases, GreyFileTest,
    ::testing::Values(GreyCase {"Png8", [](const std::string& p) { writePng(p, 13, 7, 8); }, 8},
        GreyCase {"Png16", [](const std::string& p) { writePng(p, 13, 7, 16); }, 16},
        GreyCase {"Tiff8", [](const std::string& p) { writeTiff(p, 13, 7, 8, 1); }, 8},
        GreyCase {"Tiff16", [](const std::string& p) { writeTiff(p, 13, 7, 16, 1); }, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that must be refused. Only the start of the message is compared, since what follows it
// can be the decoder's own reason or an error code.
struct RefusedCase {
    const char* name;
    std::function<void(const std::string&)> write;
    std::uint64_t limit;
    std::string failureStart;
    friend void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedFileTest, GivesItsMessage)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("image")).toStdString();
    GetParam().write(path);
    const ImageFileReading reading = readImageFile(path, GetParam().limit);
    EXPECT_FALSE(reading.ok());
    EXPECT_TRUE(reading.levels.empty());
    // substr cuts at the end of a shorter message, so an empty or brief failure gives a plain
    // mismatch and no exception.
    EXPECT_EQ(reading.failure.substr(0, GetParam().failureStart.size()), GetParam().failureStart)
        << reading.failure;
}

// Shortens a file to its first `keep` bytes; a larger `keep` leaves it whole. The content is read
// completely before the same path is reopened, because opening with trunc empties it.
void truncate(const std::string& path, std::size_t keep)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, keep);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedFileTest,
    ::testing::Values(RefusedCase {"ColourPng",
                          [](const std::string& p) {
                              QImage colour(4, 4, QImage::Format_RGB32);
                              colour.fill(qRgb(10, 200, 30));
                              // A saved RGB picture decodes without error, so the refusal comes
                              // from its not being grey, and it must carry the image message and
                              // not a reading error.
                              ASSERT_TRUE(colour.save(QString::fromStdString(p), "PNG"));
                          },
                          0, imageDepthMessage().prompt},
        RefusedCase {"ColourTiff", [](const std::string& p) { writeTiff(p, 5, 4, 8, 3); }, 0,
            imageDepthMessage().prompt},
        RefusedCase {"TruncatedPng",
            [](const std::string& p) {
                writePng(p, 40, 40, 8);
                // The PNG signature and header chunk take 33 bytes, so 50 keep the size and depth
                // readable but cut off the pixel data, and the failure comes after the header has
                // been accepted.
                truncate(p, 50);
            },
            0, "Reading went wrong: "},
        RefusedCase {"TruncatedTiff",
            [](const std::string& p) {
                writeTiff(p, 40, 40, 8, 1);
                // 30 bytes keep the 8-byte TIFF header but lose the directory it points to, which
                // libtiff writes behind the strips.
                truncate(p, 30);
            },
            0, "Reading went wrong: "},
        // 13 x 7 levels of two bytes: 182 bytes, one more than the limit.
        RefusedCase {"PngOverTheLimit", [](const std::string& p) { writePng(p, 13, 7, 16); }, 181,
            "Reading went wrong: the image's 182 bytes of pixels exceed the memory limit of 181"},
        RefusedCase {"TiffOverTheLimit", [](const std::string& p) { writeTiff(p, 13, 7, 8, 1); },
            90, "Reading went wrong: the image's 91 bytes of pixels exceed the memory limit"},
        RefusedCase {"NotAnImage",
            [](const std::string& p) { std::ofstream(p) << "neither PNG, TIFF nor BMP"; }, 0,
            "Reading went wrong.(ErrCode="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFileRead, AnImageAtTheLimitIsRead)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("a.png")).toStdString();
    // 13 x 7 pixels of two bytes are 182 bytes, exactly the limit; the same picture is refused at
    // 181, so the limit itself is allowed.
    writePng(path, 13, 7, 16);
    EXPECT_TRUE(readImageFile(path, 182).ok());
}

TEST(ImageFileRead, ABitmapIsReadByTheBitmapReader)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("a.bmp")).toStdString();
    // A palette whose entry n is the grey level n makes index and level equal, so filling with
    // index 77 gives a picture of level 77.
    QImage grey(6, 3, QImage::Format_Indexed8);
    QList<QRgb> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.push_back(qRgb(level, level, level));
    grey.setColorTable(ramp);
    grey.fill(77);
    ASSERT_TRUE(grey.save(QString::fromStdString(path), "BMP"));
    const ImageFileReading reading = readImageFile(path, 0);
    ASSERT_TRUE(reading.ok()) << reading.failure;
    // Bitmaps come back in `bitmap`, which the PNG and TIFF cases leave empty; it must be filled
    // before it is dereferenced below.
    ASSERT_TRUE(reading.bitmap);
    EXPECT_TRUE(reading.bitmap->isGrey8());
    // The last pixel of the last row: BMP pads 6-byte rows to 8 and commonly stores them bottom
    // up, so both have to be handled to reach it.
    EXPECT_EQ(reading.bitmap->row(2)[5], 77);
}

} // namespace
} // namespace qel
