#pragma once

// Builds bitmap files byte by byte, so that each test states exactly the header it needs,
// including the wrong ones.

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/ImageData.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Unprivileged.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qel::test {

struct BmpRecipe {
    std::uint32_t infoHeaderSize = 40; // 12 writes an OS/2 core header
    std::int32_t width = 1;
    std::int32_t height = 1; // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 8;
    std::uint32_t compression = 0;
    std::vector<PaletteEntry> palette;
    std::optional<std::uint32_t> colorsUsed; // default: palette.size()
    std::optional<std::uint32_t> pixelOffset; // default: right after the palette
    std::optional<std::uint32_t> offsetField; // bfOffBits as written; default: pixelOffset
    // One value per pixel, top row first: an index for depths 1, 2, 4, 8, 0xRRGGBB for 24 and
    // 32; rows of other depths stay zero.
    std::vector<std::uint32_t> pixels;
    // Rows written; default all. Fewer rows make a file shorter than its header says.
    std::optional<std::int32_t> rowsWritten;
};

inline std::vector<PaletteEntry> greyRamp(int count)
{
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    return palette;
}

// All 256 grey levels in a fixed shuffled order.
inline std::vector<PaletteEntry> shuffledGreysForTest()
{
    auto palette = greyRamp(256);
    for (std::size_t i = 0; i < palette.size(); ++i)
        std::swap(palette[i], palette[(i * 97 + 31) % palette.size()]);
    return palette;
}

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline void set32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

inline std::uint32_t get32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8
        | std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

inline std::vector<std::uint8_t> buildBmp(const BmpRecipe& recipe)
{
    const bool core = recipe.infoHeaderSize == 12;
    const std::size_t entrySize = core ? 3 : 4;
    const std::uint32_t headersEnd = 14 + recipe.infoHeaderSize;
    const auto paletteEnd = std::uint32_t(headersEnd + recipe.palette.size() * entrySize);
    const std::uint32_t offset = recipe.pixelOffset.value_or(paletteEnd);
    const auto rows
        = std::uint32_t(recipe.height < 0 ? -std::int64_t(recipe.height) : recipe.height);
    const auto width = std::uint32_t(recipe.width);
    const std::uint64_t rowBytes = (std::uint64_t(width) * recipe.bitsPerPixel + 31) / 32 * 4;

    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 0); // file size, patched below
    put32(out, 0);
    put32(out, recipe.offsetField.value_or(offset));
    put32(out, recipe.infoHeaderSize);
    if (core) {
        put16(out, width);
        put16(out, std::uint32_t(recipe.height));
        put16(out, recipe.planes);
        put16(out, recipe.bitsPerPixel);
    } else {
        put32(out, width);
        put32(out, std::uint32_t(recipe.height));
        put16(out, recipe.planes);
        put16(out, recipe.bitsPerPixel);
        put32(out, recipe.compression);
        put32(out, std::uint32_t(rowBytes * rows));
        put32(out, 2835);
        put32(out, 2835);
        put32(out, recipe.colorsUsed.value_or(std::uint32_t(recipe.palette.size())));
        put32(out, 0);
        out.resize(headersEnd, 0); // V4/V5 fields: zero (no masks, no colour space)
    }
    for (const auto& e : recipe.palette) {
        out.insert(out.end(), {e.blue, e.green, e.red});
        if (!core)
            out.push_back(0);
    }
    // An offset inside the headers or the palette leaves them whole: the rows follow them.
    out.resize(std::max<std::size_t>(out.size(), offset), 0);

    const auto written = std::uint32_t(recipe.rowsWritten.value_or(std::int32_t(rows)));
    for (std::uint32_t fileRow = 0; fileRow < written; ++fileRow) {
        const std::uint32_t y = recipe.height < 0 ? fileRow : rows - 1 - fileRow;
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value
                = recipe.pixels.empty() ? 0 : recipe.pixels[std::size_t(y) * width + x];
            const unsigned bits = recipe.bitsPerPixel;
            if (bits <= 8 && 8 % bits == 0) {
                const std::size_t bit = std::size_t(x) * bits;
                row[bit / 8] |= std::uint8_t(value << (8 - bits - bit % 8));
            } else if (bits >= 24) {
                const std::size_t at = std::size_t(x) * bits / 8;
                row[at] = std::uint8_t(value);
                row[at + 1] = std::uint8_t(value >> 8);
                row[at + 2] = std::uint8_t(value >> 16);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    if (out.size() >= 6)
        set32(out, 2, std::uint32_t(out.size()));
    return out;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The component's last error code; the starting value shows a call that leaves it unset.
inline std::int32_t lastError(BmpFileAccess& access)
{
    std::int32_t code = 12345;
    access.GetLastError(code);
    return code;
}

// The bitmap suite's folder in the repository's test data (see its README.md).
inline std::filesystem::path bmpSuite()
{
    return std::filesystem::path(QEL_TESTDATA_DIR) / "bmpsuite";
}

} // namespace qel::test

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::test {

// Runs `work` in a forked child that is killed after `seconds`, and gives the value it
// returned (0..255), or -1 when it was killed or crashed. Keeps a test from hanging on a call
// that blocks, and lets a test set process limits without touching the test process.
inline int runInChild(const std::function<int()>& work, unsigned seconds = 10)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(work() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The same, with the child running as an unprivileged user when the tests run as root, so
// that permission checks apply to it. Returns -1 when the privileges cannot be dropped.
inline int runUnprivilegedInChild(const std::function<int()>& work)
{
    return runInChild([&] {
        if (!becomeUnprivileged())
            return 255;
        return work();
    });
}

} // namespace qel::test
