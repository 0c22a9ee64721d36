/*
 * Tells an image file's format from its first bytes and decodes it into an ImageFileReading: a PNG
 * or TIFF becomes tightly packed grey rows in `levels`, anything else goes through the bitmap
 * reader into `bitmap`. readImageFile makes the choice and hands one reading to one decoder, which
 * either fills it or sets its failure. The PNG and TIFF decoders check format and size before they
 * allocate the levels, and set width, height and bitsPerPixel only once the last row is decoded.
 * measureImageFile then gives the measurer whichever form is present.
 */
#include "measurement/ImageFileRead.h"

#include "measurement/BitmapFileRead.h"
#include "measurement/MeasurementParameters.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>

namespace qel {

namespace {

constexpr const char* readingWentWrong = "Reading went wrong: ";

// Other also stands for a file that could not be examined, so it is not proof of a bitmap.
enum class FileKind { Png, Tiff, Other };

// Opens the file only for this look and closes it again; the decoder chosen from the answer opens
// it anew by its path.
FileKind kindOf(const std::string& path)
{
    // Only a regular file is looked into, so that a FIFO or a device cannot block or feed the
    // look; the bitmap reader then refuses anything else with its own message.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileKind::Other;
    std::array<unsigned char, 8> head {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return FileKind::Other; // the bitmap reader says why
    // A short file is no error here: fewer than 8 bytes cannot be a PNG, but 4 are enough for the
    // TIFF test below.
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
    if (got == 8 && png_sig_cmp(head.data(), 0, 8) == 0)
        return FileKind::Png;
    // memcmp, because both signatures contain a zero byte at which a string comparison would stop.
    if (got >= 4
        && (std::memcmp(head.data(), "II*\0", 4) == 0 || std::memcmp(head.data(), "MM\0*", 4) == 0))
        return FileKind::Tiff;
    return FileKind::Other;
}

// The size check every decoder makes before it allocates the levels.
std::optional<std::string> sizeRefusal(
    std::uint64_t width, std::uint64_t height, std::int32_t bitsPerPixel, std::uint64_t byteLimit)
{
    // Zero sides are refused here too, which also catches a TIFF without size tags, since its
    // width and height stay 0.
    if (width == 0 || height == 0 || width > std::uint64_t(ImageData::maxSide)
        || height > std::uint64_t(ImageData::maxSide))
        return "the image is " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels; each side must be 1 to " + std::to_string(ImageData::maxSide);
    // Computed in 64 bits, after the sides are known to be in range. Whole bytes per pixel are
    // assumed: 4000 x 3000 at 16 bits gives 4000 * 3000 * 2 = 24000000 bytes. An image of exactly
    // the limit still passes.
    const std::uint64_t bytes = width * height * std::uint64_t(bitsPerPixel / 8);
    if (byteLimit != 0 && bytes > byteLimit)
        return "the image's " + std::to_string(bytes)
            + " bytes of pixels exceed the memory limit of " + std::to_string(byteLimit) + " bytes";
    return std::nullopt;
}

// libpng reports its errors here; the jump returns to the setjmp of readPng, whose frame holds
// every object that needs destroying.
[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
    // Copying the message may itself run out of memory. The exception must not travel through
    // libpng's C frames, so it is dropped and the jump is made with whatever text there is.
    try {
        *reason = message;
    } catch (...) {
    }
    png_longjmp(png, 1);
}

// Passed to libpng so that its warnings are not printed to stderr, as its default handler would
// do; the decoding simply goes on.
void pngWarning(png_structp, png_const_charp)
{
}

// Frees the libpng structures on each way out of readPng, early returns and the return after a
// jump included. The info pointer is passed only if it was created; a null png is accepted by
// libpng.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void readPng(const std::string& path, std::uint64_t byteLimit, ImageFileReading& reading)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        reading.failure = std::string(readingWentWrong) + std::strerror(errno);
        return;
    }
    // Declared before the reader, hence destroyed after it: libpng keeps a pointer to this string
    // for as long as its read structure lives.
    std::string reason;
    std::vector<png_bytep> rows;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, pngError, pngWarning);
    if (reader.png)
        reader.info = png_create_info_struct(reader.png);
    if (!reader.png || !reader.info) {
        reading.failure = std::string(readingWentWrong) + "out of memory";
        return;
    }
    // An error in the libpng calls below comes back here with a nonzero value. The levels may be
    // half decoded by then, so they are cleared before the reason is reported.
    if (setjmp(png_jmpbuf(reader.png))) {
        reading.levels.clear();
        reading.failure = std::string(readingWentWrong) + reason;
        return;
    }
    // Must precede png_read_info, which checks the header against these limits; a larger side then
    // ends in pngError rather than in sizeRefusal.
    png_set_user_limits(reader.png, ImageData::maxSide, ImageData::maxSide);
    png_init_io(reader.png, file.get());
    png_read_info(reader.png, reader.info);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    const int depth = png_get_bit_depth(reader.png, reader.info);
    if (png_get_color_type(reader.png, reader.info) != PNG_COLOR_TYPE_GRAY) {
        reading.failure = imageDepthMessage().prompt;
        return;
    }
    // The depth after the transformations below, not the one in the file: 1, 2, 4 and 8 bits all
    // give 8, so the size check counts the bytes really allocated.
    const std::int32_t bits = depth == 16 ? 16 : 8;
    if (const auto refused = sizeRefusal(width, height, bits, byteLimit)) {
        reading.failure = std::string(readingWentWrong) + *refused;
        return;
    }
    // Widening also scales to the full range: level 5 of a 4-bit image becomes 85, and 15 becomes
    // 255.
    if (depth < 8)
        png_set_expand_gray_1_2_4_to_8(reader.png);
    if (depth == 16)
        png_set_swap(reader.png); // the file is big-endian, the levels native (little-endian)
    // All transformations have to be requested before png_read_update_info, which fixes the layout
    // of the decoded rows.
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bits / 8);
    reading.levels.resize(rowBytes * height);
    // png_read_image wants every row pointer at once because an interlaced image is decoded in
    // several passes over all rows. The levels must not be resized after this, or the pointers
    // would dangle.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reading.levels.data() + rowBytes * y;
    png_read_image(reader.png, rows.data());
    // Reads on to the end of the file's chunks, so damage that libpng reports as an error after
    // the pixels still fails the reading.
    png_read_end(reader.png, nullptr);
    reading.width = std::int32_t(width);
    reading.height = std::int32_t(height);
    reading.bitsPerPixel = bits;
}

// Keeps only the first message, as later ones tend to be consequences of it, cut to 511
// characters. Returning 1 tells libtiff that the message is dealt with, so its global handler is
// not called as well.
int tiffError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* reason = static_cast<std::string*>(user);
    if (reason->empty()) {
        std::array<char, 512> text {};
        std::vsnprintf(text.data(), text.size(), format, arguments);
        *reason = text.data();
    }
    return 1;
}

// Swallows the warning; the nonzero result keeps it from libtiff's global handler.
int tiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

void readTiff(const std::string& path, std::uint64_t byteLimit, ImageFileReading& reading)
{
    // Outlives the TIFF handle declared further down, whose calls, TIFFClose included, may still
    // report into it.
    std::string reason;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) {
        reading.failure = std::string(readingWentWrong) + "out of memory";
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &reason);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffWarning, nullptr);
    // libtiff's own guard on each allocation (a strip, its directory) follows the limit, with
    // room for the small tables every file needs; the levels are checked against the limit itself.
    if (byteLimit != 0) {
        // At least 1 MiB, so a limit of 1000 bytes still lets libtiff load its tables; at most
        // 2^62, so that the value stays positive in the signed tmsize_t.
        const std::uint64_t perAllocation
            = std::clamp<std::uint64_t>(byteLimit, std::uint64_t(1) << 20, std::uint64_t(1) << 62);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(perAllocation));
    }
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
        TIFFOpenExt(path.c_str(), "r", options.get()), TIFFClose);
    // Prefers libtiff's own reason and uses the fallback when it reported none, as for the checks
    // made here. Drops rows already decoded.
    auto failed = [&](const std::string& fallback) {
        reading.levels.clear();
        reading.failure = std::string(readingWentWrong) + (reason.empty() ? fallback : reason);
    };
    if (!tiff)
        return failed("the TIFF file could not be opened");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getter supplies the standard's value for an absent tag. A file without
    // BitsPerSample therefore counts as 1 bit and is refused below.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // This tag has no default in libtiff; a file without it is taken as min-is-black.
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISBLACK;
    if (samples != 1 || (bitsPerSample != 8 && bitsPerSample != 16)
        || sampleFormat != SAMPLEFORMAT_UINT
        || (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)) {
        reading.failure = imageDepthMessage().prompt;
        return;
    }
    if (const auto refused = sizeRefusal(width, height, bitsPerSample, byteLimit)) {
        reading.failure = std::string(readingWentWrong) + *refused;
        return;
    }
    // TIFFReadScanline cannot read tiles, so this has to be settled before the row loop.
    if (TIFFIsTiled(tiff.get()))
        return failed("tiled TIFF images are not read, only strips");
    const std::size_t rowBytes = std::size_t(width) * (bitsPerSample / 8u);
    // TIFFReadScanline writes this many bytes per row without knowing the buffer's size; a longer
    // scanline would run past the end of the levels.
    if (TIFFScanlineSize64(tiff.get()) != std::uint64_t(rowBytes))
        return failed("the TIFF rows do not have the size of their pixels");
    reading.levels.resize(rowBytes * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), reading.levels.data() + rowBytes * y, y, 0) < 0)
            return failed("row " + std::to_string(y) + " could not be read");
    }
    // Inverts on the full scale, so that higher means lighter as in every other reading: 0 becomes
    // 255 at 8 bits, 1000 becomes 64535 at 16 bits. libtiff has already put 16-bit samples into
    // native byte order.
    if (photometric == PHOTOMETRIC_MINISWHITE) {
        if (bitsPerSample == 8) {
            for (std::uint8_t& level : reading.levels)
                level = std::uint8_t(255 - level);
        } else {
            auto* levels = reinterpret_cast<std::uint16_t*>(reading.levels.data());
            for (std::size_t i = 0; i < reading.levels.size() / 2; ++i)
                levels[i] = std::uint16_t(65535 - levels[i]);
        }
    }
    reading.width = std::int32_t(width);
    reading.height = std::int32_t(height);
    reading.bitsPerPixel = bitsPerSample;
}

} // namespace

bool isPngOrTiffFile(const std::string& path)
{
    return kindOf(path) != FileKind::Other;
}

// Running out of memory in a decoder is turned into a failure here, so the caller checks ok() and
// need not catch std::bad_alloc.
ImageFileReading readImageFile(const std::string& path, std::uint64_t byteLimit)
{
    ImageFileReading reading;
    try {
        switch (kindOf(path)) {
        case FileKind::Png:
            readPng(path, byteLimit, reading);
            break;
        case FileKind::Tiff:
            readTiff(path, byteLimit, reading);
            break;
        case FileKind::Other: {
            BitmapFileReading bitmap = readBitmapFile(path);
            if (!bitmap.image)
                reading.failure = bitmap.failure;
            else
                reading.bitmap = std::move(bitmap.image);
            break;
        }
        }
    } catch (const std::bad_alloc&) {
        reading.levels.clear();
        reading.failure = std::string(readingWentWrong) + "out of memory";
    }
    return reading;
}

// A present bitmap takes precedence. The levels are passed as a view without padding between rows,
// e.g. a stride of 200 bytes for 100 pixels of 16 bits, so `image` must stay alive and unchanged
// during the call.
ImageMeasurementResult measureImageFile(ImageMeasurer& measurer, const ImageFileReading& image)
{
    if (image.bitmap)
        return measurer.measure(*image.bitmap);
    return measurer.measure(GreyPixels {image.levels.data(), image.width, image.height,
        std::ptrdiff_t(image.width) * (image.bitsPerPixel / 8), image.bitsPerPixel});
}

} // namespace qel
