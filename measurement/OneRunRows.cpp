#include "measurement/OneRunRows.h"

#include "measurement/RunRecordLanes.h"

#include <limits>

#include <immintrin.h>

namespace qel {

namespace {

// The zero-masked forms of the full-width operations: GCC 12 warns (maybe-uninitialized) on
// the unmasked ones, whose headers pass an undefined source.
constexpr __mmask16 allLanes = 0xFFFF;

// The sum, smallest or largest of the 16 lanes, halving the vector each step.
template <typename Combine>
__attribute__((target("avx512f"))) std::int32_t reduceLanes(__m512i v, Combine combine)
{
    const __m256i quarter = combine(
        _mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
    __m128i half = combine(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
    half = combine(half, _mm_shuffle_epi32(half, 0x4E));
    half = combine(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

struct AddLanes {
    __attribute__((target("avx512f"))) __m256i operator()(__m256i a, __m256i b) const
    {
        return _mm256_add_epi32(a, b);
    }
    __attribute__((target("avx512f"))) __m128i operator()(__m128i a, __m128i b) const
    {
        return _mm_add_epi32(a, b);
    }
};
struct MinLanes {
    __attribute__((target("avx512f"))) __m256i operator()(__m256i a, __m256i b) const
    {
        return _mm256_min_epi32(a, b);
    }
    __attribute__((target("avx512f"))) __m128i operator()(__m128i a, __m128i b) const
    {
        return _mm_min_epi32(a, b);
    }
};
struct MaxLanes {
    __attribute__((target("avx512f"))) __m256i operator()(__m256i a, __m256i b) const
    {
        return _mm256_max_epi32(a, b);
    }
    __attribute__((target("avx512f"))) __m128i operator()(__m128i a, __m128i b) const
    {
        return _mm_max_epi32(a, b);
    }
};

// max(0, min(a1, b1) - max(a0, b0)) in the lanes of `pairs`, 0 elsewhere: the columns that
// [a0, a1) and [b0, b1) share. No overflow while every column lies within 2^30 of the others.
__attribute__((target("avx512f"))) __m512i overlap(
    __mmask16 pairs, __m512i a0, __m512i a1, __m512i b0, __m512i b1)
{
    const __m512i shared = _mm512_sub_epi32(
        _mm512_maskz_min_epi32(allLanes, a1, b1), _mm512_maskz_max_epi32(allLanes, a0, b0));
    return _mm512_maskz_max_epi32(pairs, shared, _mm512_setzero_si512());
}

} // namespace

__attribute__((target("avx512f"))) OneRunRowSums sumOneRunRowsAvx512(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset)
{
    OneRunRowSums sums;
    if (count > (std::size_t(1) << 28)) // as the contract says
        return sums;
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i end = _mm512_set1_epi32(endOffset);
    __m512i area = zero, vertical = zero, diagonal = zero, antiDiagonal = zero;
    __m512i left = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m512i right = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
    __m512i previousY = zero, previousStart = zero, previousEnd = zero;
    __mmask16 apart = 0; // lanes whose run is not right below the one before
    for (std::size_t k = 0; k < count; k += 16) {
        const std::size_t rest = count - k;
        const __mmask16 present = rest >= 16 ? allLanes : __mmask16((1u << rest) - 1);
        // Each lane pairs its run with the one before, the first run of all excepted.
        const __mmask16 pairs = k == 0 ? __mmask16(present & 0xFFFE) : present;
        const RunRecordLanes records = loadRunRecordLanes(runs + 3 * k, rest);
        const __m512i y = records.y;
        const __m512i start = records.first;
        const __m512i stop = _mm512_add_epi32(records.last, end);
        // The run before each lane's: the lane below, or the last lane of the group before.
        const __m512i aboveY = _mm512_maskz_alignr_epi32(allLanes, y, previousY, 15);
        const __m512i aboveStart = _mm512_maskz_alignr_epi32(allLanes, start, previousStart, 15);
        const __m512i aboveEnd = _mm512_maskz_alignr_epi32(allLanes, stop, previousEnd, 15);
        apart |= _mm512_mask_cmpneq_epi32_mask(pairs, y, _mm512_add_epi32(aboveY, one));
        area = _mm512_add_epi32(area, _mm512_maskz_sub_epi32(present, stop, start));
        vertical = _mm512_add_epi32(vertical, overlap(pairs, aboveStart, aboveEnd, start, stop));
        diagonal = _mm512_add_epi32(diagonal,
            overlap(pairs, _mm512_add_epi32(aboveStart, one), _mm512_add_epi32(aboveEnd, one),
                start, stop));
        antiDiagonal = _mm512_add_epi32(antiDiagonal,
            overlap(pairs, _mm512_sub_epi32(aboveStart, one), _mm512_sub_epi32(aboveEnd, one),
                start, stop));
        left = _mm512_mask_min_epi32(left, present, left, start);
        right = _mm512_mask_max_epi32(right, present, right, stop);
        previousY = y;
        previousStart = start;
        previousEnd = stop;
    }
    sums.left = reduceLanes(left, MinLanes());
    sums.right = reduceLanes(right, MaxLanes());
    // Every lane sum, and their total, stays below the box width times the runs: within 32
    // bits when that product is.
    const std::int64_t bound = (std::int64_t(sums.right) - sums.left + 2) * std::int64_t(count);
    sums.valid = apart == 0 && bound < std::numeric_limits<std::int32_t>::max();
    if (!sums.valid)
        return sums;
    sums.area = reduceLanes(area, AddLanes());
    sums.vertical = reduceLanes(vertical, AddLanes());
    sums.diagonal = reduceLanes(diagonal, AddLanes());
    sums.antiDiagonal = reduceLanes(antiDiagonal, AddLanes());
    return sums;
}

} // namespace qel
