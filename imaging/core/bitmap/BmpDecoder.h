#pragma once

#include "imaging/core/bitmap/BmpError.h"
#include "imaging/core/image/ImageData.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qel {

// Where the decoder takes a bitmap's bytes from: memory or an open file. The decoder asks
// for each byte range once, in increasing order, and never for more than the headers and
// the declared pixel rows; from a source that reads concurrently it may ask for ranges of the
// pixel rows from several threads at once, in any order (each call with its own scratch).
class BmpByteSource {
public:
    virtual ~BmpByteSource() = default;

    // Total size of the file in bytes.
    virtual std::uint64_t size() const = 0;
    // Whether read may be called from several threads at once.
    virtual bool readsConcurrently() const { return false; }
    // Makes `view` show bytes [offset, offset + count), which lie inside size(). `scratch`
    // is the caller's buffer that a source may fill and point `view` into. Returns Success,
    // Truncated when fewer bytes could be had (the file shrank) or ReadFailed.
    virtual BmpError read(std::uint64_t offset, std::size_t count,
        std::span<const std::uint8_t>& view, std::vector<std::uint8_t>& scratch)
        = 0;
};

// A bitmap held in memory (the caller keeps the bytes alive).
class BmpMemorySource final : public BmpByteSource {
public:
    explicit BmpMemorySource(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    std::uint64_t size() const override { return m_bytes.size(); }
    bool readsConcurrently() const override { return true; }
    BmpError read(std::uint64_t offset, std::size_t count, std::span<const std::uint8_t>& view,
        std::vector<std::uint8_t>& scratch) override;

private:
    std::span<const std::uint8_t> m_bytes;
};

// Decodes the bitmap of `source` into `image` (see BmpFileAccess.h for what is accepted and
// how). `image` is replaced only on success and is untouched otherwise. Never throws:
// exhausted memory is reported as OutOfMemory.
//
// `reusable`, when given, is a buffer the decoder may take over instead of allocating one,
// if its width, height and depth are those of the file: allocating and zeroing a large image
// costs several times more than reading it. On success it may be left empty; on failure it
// is as it was.
BmpError decodeBmp(BmpByteSource& source, ImageData& image, ImageData* reusable = nullptr);

// As decodeBmp, except that a file that would decode to an 8-bit grey image becomes its
// two-level image (BitsPerPixel 1, white where the grey level is at or above `threshold`, as
// ThresholdBinarizer makes it), binarized row by row as it is read: the grey image is never
// held whole. Files of any other kind decode as decodeBmp decodes them. An uncompressed grey
// file from a source that reads concurrently is read and binarized on a few threads.
BmpError decodeBmpBinarizingGrey(BmpByteSource& source, ImageData& image, std::uint8_t threshold);

// The same for a bitmap in memory.
BmpError decodeBmp(std::span<const std::uint8_t> bytes, ImageData& image);

} // namespace qel
