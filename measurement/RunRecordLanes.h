#pragma once

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

namespace qel {

// Sixteen run records of three 32-bit words (y, first column, last column or past it) spread
// into one AVX-512 register per word, for the kernels of one-run rows.
//
// Why not gathers: three masked loads of the 48 words and two permutes per word cost a
// fraction of three 16-lane gathers, which are the slowest step of those kernels otherwise.
struct RunRecordLanes {
    __m512i y;
    __m512i first;
    __m512i last;
};

// The mask of the words start .. start + 15 among the first `words`.
inline __mmask16 runRecordWords(std::size_t words, std::size_t start)
{
    return words >= start + 16 ? __mmask16(0xFFFF)
        : words > start        ? __mmask16((1u << (words - start)) - 1)
                               : __mmask16(0);
}

// Word c of record r is word 3 r + c: from the first two registers below 32, else from the
// third (`inHigh`; the permutes read the index's low 5 and 4 bits).
__attribute__((target("avx512f"))) inline __m512i runRecordWord(
    __m512i low, __m512i middle, __m512i high, std::int32_t c, __mmask16 inHigh)
{
    const __m512i index = _mm512_add_epi32(
        _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45),
        _mm512_set1_epi32(c));
    return _mm512_mask_permutexvar_epi32(
        _mm512_permutex2var_epi32(low, index, middle), inHigh, index, high);
}

// The records runs[0 .. min(count, 16)) in lanes 0 .., zeros in the lanes past `count` (no
// word past the last record is read).
__attribute__((target("avx512f"))) inline RunRecordLanes loadRunRecordLanes(
    const std::int32_t* runs, std::size_t count)
{
    const std::size_t words = count >= 16 ? 48 : 3 * count;
    const __m512i low = _mm512_maskz_loadu_epi32(runRecordWords(words, 0), runs);
    const __m512i middle = _mm512_maskz_loadu_epi32(runRecordWords(words, 16), runs + 16);
    const __m512i high = _mm512_maskz_loadu_epi32(runRecordWords(words, 32), runs + 32);
    return {runRecordWord(low, middle, high, 0, 0xF800),
        runRecordWord(low, middle, high, 1, 0xF800), runRecordWord(low, middle, high, 2, 0xFC00)};
}

} // namespace qel
