// The component on real files: what it refuses by content or by kind of file, without ever
// blocking, and the error code it keeps between calls.
#include "BmpFixture.h"

#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/MemoryImage.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sys/stat.h>

namespace qel {
namespace {

using test::lastError;
using test::ScratchFolder;

// Every call builds an equal image, so a caller can load into one copy and later compare with a
// new one. The bytes count down from 200 (200, 199, 198 and so on), so a failed load that cleared
// the buffer or wrote part of it would show as a difference.
ImageData sentinel()
{
    ImageData image(4, 3, 8, 0);
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.bytes()[i] = std::uint8_t(200 - i);
    return image;
}

// Loads the file in a child process so that a call that blocks fails the test instead
// of hanging it; gives the load's code, negated to fit an exit status, or -1.
int loadInChild(const std::filesystem::path& path)
{
    // The verdict has to travel in the exit status, because a gtest failure recorded inside the
    // forked child would never reach the parent.
    return test::runInChild(
        [&] {
            MemoryImage image(sentinel());
            BmpFileAccess access;
            access.FilePath(path.string());
            access.LoadImage(image);
            // The error code is reported only if the image is untouched. A load that changed it
            // gives 255 instead, so one comparison in the parent checks both the code and the
            // image.
            return image.data() == sentinel() ? -lastError(access) : 255;
        },
        5);
}

// Gives an empty vector if Qt cannot write the format, since the result of save is not checked
// here.
std::vector<std::uint8_t> encodedWithQt(const char* format)
{
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    grey.save(&buffer, format);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

struct ContentCase {
    const char* name;
    // A function instead of ready bytes, so the content is made when the test body asks for it and
    // not while the static table is being initialised.
    std::function<std::vector<std::uint8_t>()> bytes;
};

const ContentCase notBitmaps[] = {
    {"GreyPng", [] { return encodedWithQt("PNG"); }},
    {"Jpeg", [] { return encodedWithQt("JPEG"); }},
    {"Text",
        [] {
            const std::string text = "This is not an image.\n";
            return std::vector<std::uint8_t>(text.begin(), text.end());
        }},
    {"Empty", [] { return std::vector<std::uint8_t>(); }},
    {"SignatureAlone",
        [] {
            // The right signature with nothing after it: the expected code is still NotBitmap, not
            // Truncated.
            return std::vector<std::uint8_t> {'B', 'M'};
        }},
    {"RandomBytes",
        [] {
            std::vector<std::uint8_t> bytes(64 * 1024);
            // The fixed seed gives the same bytes on every run, so the outcome cannot change by a
            // chance signature at the start.
            std::mt19937 random(2024);
            for (auto& b : bytes)
                b = std::uint8_t(random());
            return bytes;
        }},
};

class BmpNotBitmap : public ::testing::TestWithParam<ContentCase> { };

TEST_P(BmpNotBitmap, NamedBmpIsStillRefused)
{
    const auto bytes = GetParam().bytes();
    // Guards against a failed PNG encoding: empty bytes would also be refused as NotBitmap, and
    // the case would pass without testing a PNG. The other cases satisfy the first half of the
    // condition, so Empty may stay empty.
    ASSERT_TRUE(GetParam().name != std::string("GreyPng") || bytes.size() > 8);
    ScratchFolder folder;
    test::writeBytes(folder / "image.bmp", bytes);
    EXPECT_EQ(loadInChild(folder / "image.bmp"), -std::int32_t(BmpError::NotBitmap));
}

void PrintTo(const ContentCase& c, std::ostream* out)
{
    *out << c.name;
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Content, BmpNotBitmap, ::testing::ValuesIn(notBitmaps),
    [](const auto& info) { return std::string(info.param.name); });

// Anything but a regular file is refused before it is read: a FIFO without a writer
// would otherwise block the program for good.
TEST(BmpFileKinds, NonRegularAndMissingFilesAreRefusedWithoutBlocking)
{
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.bmp").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.bmp");
    std::filesystem::create_symlink(folder / "nowhere.bmp", folder / "dangling.bmp");
    // Two links that point at each other, so following either never reaches a file. A link can be
    // created before its target exists, which lets the first one be made.
    std::filesystem::create_symlink(folder / "loop2.bmp", folder / "loop1.bmp");
    std::filesystem::create_symlink(folder / "loop1.bmp", folder / "loop2.bmp");

    const struct {
        std::filesystem::path path;
        BmpError code;
    } cases[] = {
        {folder / "fifo.bmp", BmpError::NotRegularFile},
        {folder / "folder.bmp", BmpError::NotRegularFile},
        {"/dev/zero", BmpError::NotRegularFile},
        {folder / "dangling.bmp", BmpError::FileNotFound},
        {folder / "loop1.bmp", BmpError::FileNotFound},
        {folder / "missing.bmp", BmpError::FileNotFound},
        {folder / "no-folder" / "image.bmp", BmpError::FileNotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadInChild(c.path), -std::int32_t(c.code)) << c.path;
}

TEST(BmpFileKinds, LinkToABitmapIsFollowed)
{
    ScratchFolder folder;
    std::filesystem::create_symlink(test::bmpSuite() / "g/pal8gs.bmp", folder / "link.bmp");
    MemoryImage image;
    BmpFileAccess access;
    access.FilePath((folder / "link.bmp").string());
    access.LoadImage(image);
    EXPECT_EQ(lastError(access), 0);
    EXPECT_EQ(image.Width(), 127);
}

TEST(BmpFileKinds, UnreadableFileIsPermissionDenied)
{
    ScratchFolder folder;
    // Lets another user enter the folder, so that the refusal comes from the mode of the file
    // itself.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    // A copy of a file that loads without error elsewhere in these tests, so its permissions are
    // the only reason left to refuse it. Working on a copy also leaves the suite's own file
    // unchanged.
    std::filesystem::copy_file(test::bmpSuite() / "g/pal8gs.bmp", folder / "secret.bmp");
    std::filesystem::permissions(folder / "secret.bmp", std::filesystem::perms::none);
    // Root is not held back by mode bits, so the load has to run in a child that has given up
    // those rights.
    const int status = test::runUnprivilegedInChild([&] {
        MemoryImage image(sentinel());
        BmpFileAccess access;
        access.FilePath((folder / "secret.bmp").string());
        access.LoadImage(image);
        return image.data() == sentinel() ? -lastError(access) : 255;
    });
    EXPECT_EQ(status, -std::int32_t(BmpError::PermissionDenied));
}

// The code always describes the last call: it starts at 0, a failure sets it, the next
// success clears it again.
TEST(BmpFileAccessCode, DescribesTheLastCall)
{
    // One object serves the whole test, and the order of the calls matters: each check depends on
    // the state left by the call before it.
    BmpFileAccess access;
    EXPECT_EQ(lastError(access), 0);
    MemoryImage image;
    access.LoadImage(image);
    EXPECT_EQ(lastError(access), std::int32_t(BmpError::NoFilePath));
    access.SaveImage(image);
    EXPECT_EQ(lastError(access), std::int32_t(BmpError::NoFilePath));

    access.FilePath((test::bmpSuite() / "b/shortfile.bmp").string());
    access.LoadImage(image);
    EXPECT_EQ(lastError(access), std::int32_t(BmpError::Truncated));
    // The detail text follows the code: filled by the failure here, and empty again after the next
    // success.
    EXPECT_FALSE(access.lastErrorDetail().empty());
    access.FilePath((test::bmpSuite() / "g/pal8gs.bmp").string());
    access.LoadImage(image);
    EXPECT_EQ(lastError(access), 0);
    EXPECT_TRUE(access.lastErrorDetail().empty());
    EXPECT_TRUE(image.data().isGrey8());
}

// Loads reuse the buffer of the image they replaced; whatever it held, the result must be
// the image a fresh decode gives, padding bits of two-level rows included.
TEST(BmpFileAccessReuse, EveryLoadGivesWhatAFreshDecodeGives)
{
    ScratchFolder folder;
    // Writes the file and returns the same bytes, so the load from disk and the decode from memory
    // work on identical input.
    const auto file = [&](const char* name, std::uint16_t bits, std::vector<PaletteEntry> palette,
                          std::uint32_t seed, std::optional<std::int32_t> rows = {}) {
        test::BmpRecipe recipe;
        // A width that leaves padding at both depths: a file row takes 72 bytes for 70 pixels at 8
        // bits, and 12 bytes (96 bits) for 70 pixels at 1 bit.
        recipe.width = 70;
        recipe.height = 5;
        recipe.bitsPerPixel = bits;
        recipe.palette = std::move(palette);
        std::mt19937 random(seed);
        for (int i = 0; i < 70 * 5; ++i)
            recipe.pixels.push_back(random() % recipe.palette.size());
        recipe.rowsWritten = rows;
        const auto bytes = test::buildBmp(recipe);
        test::writeBytes(folder / name, bytes);
        return bytes;
    };
    const std::vector<PaletteEntry> colours = {{255, 0, 0}, {0, 9, 200}, {1, 2, 3}};
    const struct {
        std::vector<std::uint8_t> bytes;
        // The order is part of the test, as each load starts from what earlier ones left behind.
        // It mixes grey, colour and two-level images, and cut.bmp, with 4 of its 5 rows written,
        // puts a failure before the last load.
        const char* name;
    } sequence[] = {
        {file("grey1.bmp", 8, test::greyRamp(256), 1), "grey1.bmp"},
        {file("grey2.bmp", 8, test::shuffledGreysForTest(), 2), "grey2.bmp"},
        {file("colour.bmp", 8, colours, 3), "colour.bmp"},
        {file("grey3.bmp", 8, test::greyRamp(200), 4), "grey3.bmp"},
        {file("grey5.bmp", 8, test::greyRamp(256), 9), "grey5.bmp"}, // reuses colour's
        {file("white.bmp", 1, {{255, 255, 255}, {255, 255, 255}}, 5), "white.bmp"},
        {file("bits.bmp", 1, {{0, 0, 0}, {255, 255, 255}}, 6), "bits.bmp"},
        {file("bits2.bmp", 1, {{0, 0, 0}, {255, 255, 255}}, 10), "bits2.bmp"},
        {file("cut.bmp", 8, test::greyRamp(256), 7, 4), "cut.bmp"},
        {file("grey4.bmp", 8, test::greyRamp(256), 8), "grey4.bmp"},
    };
    MemoryImage image;
    BmpFileAccess access;
    for (const auto& step : sequence) {
        // Declared inside the loop so that each reference decode starts from an empty image and
        // has no old buffer to reuse.
        ImageData fresh;
        const BmpError expected = decodeBmp(step.bytes, fresh);
        // Taken before the load, because a failing step must leave the image of the previous step
        // in place.
        const ImageData before = image.data();
        access.FilePath((folder / step.name).string());
        access.LoadImage(image);
        ASSERT_EQ(lastError(access), std::int32_t(expected)) << step.name;
        EXPECT_EQ(image.data(), expected == BmpError::Success ? fresh : before) << step.name;
    }
}

} // namespace
} // namespace qel
