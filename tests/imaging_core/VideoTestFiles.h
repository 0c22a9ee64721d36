#pragma once

// Files that the camera tests write for themselves: a scratch folder, configuration files and
// 8-bit grey bitmaps.

#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qel::test {

// Writes an uncompressed 8-bit bitmap with a 256-level grey palette, rows bottom-up and padded
// to four bytes, the way common programs write them. level(x, y) gives the grey of pixel (x, y),
// y counted from the top.
// A colourful palette instead (entry i is red i, no green, no blue) makes an 8-bit bitmap that is
// not grey.
inline void writeGreyBitmap(const std::filesystem::path& file, int width, int height,
    const std::function<std::uint8_t(int, int)>& level, bool greyPalette = true)
{
    const int stride = (width + 3) / 4 * 4;
    const std::uint32_t pixelOffset = 14 + 40 + 256 * 4;
    const std::uint32_t fileSize = pixelOffset + std::uint32_t(stride * height);
    std::string bytes;
    auto u16 = [&bytes](std::uint32_t v) {
        bytes += char(v & 0xff);
        bytes += char((v >> 8) & 0xff);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    bytes += "BM";
    u32(fileSize);
    u32(0);
    u32(pixelOffset);
    u32(40);
    u32(std::uint32_t(width));
    u32(std::uint32_t(height));
    u16(1);
    u16(8);
    u32(0); // no compression
    u32(std::uint32_t(stride * height));
    u32(3780);
    u32(3780);
    u32(256);
    u32(0);
    for (int i = 0; i < 256; ++i) {
        bytes += char(greyPalette ? i : 0); // blue
        bytes += char(greyPalette ? i : 0); // green
        bytes += char(i); // red
        bytes += char(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            bytes += char(level(x, y));
        bytes.append(std::size_t(stride - width), '\0');
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace qel::test
