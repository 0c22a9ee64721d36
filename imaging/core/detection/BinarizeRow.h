#pragma once

#include <cstdint>

namespace qel {

// Packs one row of 8-bit grey levels into a two-level row: pixel x becomes bit (x % 64) of the
// little-endian 64-bit word x / 64, 1 when its grey level is at or above the threshold. Writes
// (width + 63) / 64 words (8 bytes each) to packed; the bits past the last pixel are 0. The source
// is only read. The widest vector unit the CPU offers (AVX2, else SSE2) is chosen once, at the
// first call.
void binarizeRow(
    const std::uint8_t* grey, std::uint8_t* packed, std::int32_t width, std::uint8_t threshold);

// The variants behind binarizeRow, for the tests to check each one. binarizeRowAvx2 may only
// run where cpuHasAvx2() is true.
void binarizeRowSse2(
    const std::uint8_t* grey, std::uint8_t* packed, std::int32_t width, std::uint8_t threshold);
void binarizeRowAvx2(
    const std::uint8_t* grey, std::uint8_t* packed, std::int32_t width, std::uint8_t threshold);
bool cpuHasAvx2();

} // namespace qel
