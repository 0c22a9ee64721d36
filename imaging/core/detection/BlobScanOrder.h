#pragma once

#include "imaging/core/image/ImageData.h"

#include <cstdint>

namespace qel {

// The scan of one Arrange order (0..7) as a key per pixel: the scan meets pixel a before pixel b
// exactly when keyOf(a) < keyOf(b). A particle's number is therefore decided by the smallest key
// of its pixels, and within one run that is one of its two ends, so a run needs one key.
//
// Arrange: 0..3 scan rows (top to bottom for 0 and 1, bottom to top for 2 and 3), each row left
// to right (0, 2) or right to left (1, 3); 4..7 scan columns (left to right for 4 and 5, right to
// left for 6 and 7), each column top to bottom (4, 6) or bottom to top (5, 7).
//
// The key is (major << 16) | minor, each part a coordinate below ImageData::maxSide (15 bits),
// reversed by xor-ing with 0x7FFF where the scan runs backwards.
class BlobScanOrder {
public:
    explicit BlobScanOrder(std::int32_t arrange)
        : m_columnMajor(arrange >= 4)
        , m_backwardX(m_columnMajor ? arrange >= 6 : (arrange & 1) != 0)
        , m_backwardY(m_columnMajor ? (arrange & 1) != 0 : arrange >= 2)
        , m_xMask(m_backwardX ? coordinateMask : 0)
        , m_yMask(m_backwardY ? coordinateMask : 0)
        , m_xShift(m_columnMajor ? 16 : 0)
        , m_yShift(m_columnMajor ? 0 : 16)
    {
    }

    // The smallest key of the pixels first..last (inclusive) of row y.
    std::uint32_t keyOfRun(std::int32_t y, std::int32_t first, std::int32_t last) const
    {
        const auto x = std::uint32_t(m_backwardX ? last : first) ^ m_xMask;
        return (x << m_xShift) | ((std::uint32_t(y) ^ m_yMask) << m_yShift);
    }

    // The pixel whose key this is.
    void pixelOfKey(std::uint32_t key, std::int32_t& x, std::int32_t& y) const
    {
        x = std::int32_t(((key >> m_xShift) & coordinateMask) ^ m_xMask);
        y = std::int32_t(((key >> m_yShift) & coordinateMask) ^ m_yMask);
    }

    // True for order 0, the raster scan in which the labeller meets the particles anyway.
    bool isRasterScan() const { return !m_columnMajor && !m_backwardX && !m_backwardY; }

private:
    static constexpr std::uint32_t coordinateMask = 0x7FFF;
    static_assert(ImageData::maxSide - 1 <= std::int32_t(coordinateMask));

    bool m_columnMajor;
    bool m_backwardX;
    bool m_backwardY;
    std::uint32_t m_xMask;
    std::uint32_t m_yMask;
    std::uint32_t m_xShift;
    std::uint32_t m_yShift;
};

} // namespace qel
