#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The numbers of the bitmap file format that the reader and the writer share. Every field
// is little-endian; offsets are from the start of the file.
namespace qel::bmp {

inline constexpr std::size_t fileHeaderSize = 14;
// A file header plus the info header's size field: the least that can be classified.
inline constexpr std::size_t minimumFileSize = fileHeaderSize + 4;

// Info header sizes: OS/2 1.x core, OS/2 2.x (short and full), Windows 3 (BITMAPINFOHEADER),
// its V2 and V3 extensions, V4 and V5.
inline constexpr std::uint32_t coreHeaderSize = 12;
inline constexpr std::uint32_t os2ShortHeaderSize = 16;
inline constexpr std::uint32_t infoHeaderSize = 40;
inline constexpr std::uint32_t v2HeaderSize = 52;
inline constexpr std::uint32_t v3HeaderSize = 56;
inline constexpr std::uint32_t os2HeaderSize = 64;
inline constexpr std::uint32_t v4HeaderSize = 108;
inline constexpr std::uint32_t v5HeaderSize = 124;

// Headers and the largest palette (256 four-byte entries) of any file this codec decodes.
inline constexpr std::size_t maxHeadersBytes = fileHeaderSize + v5HeaderSize + 256 * 4;

inline constexpr std::uint32_t compressionNone = 0; // BI_RGB
inline constexpr std::uint32_t compressionJpeg = 4;
inline constexpr std::uint32_t compressionPng = 5;

// 72 dots per inch, in dots per metre.
inline constexpr std::int32_t dotsPerMetre72Dpi = 2835;

inline std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8;
}

inline std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

} // namespace qel::bmp
