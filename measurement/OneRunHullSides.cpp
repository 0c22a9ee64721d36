#include "measurement/OneRunHullSides.h"

#include "measurement/RunRecordLanes.h"

#include <bit>
#include <cstddef>
#include <limits>

#include <immintrin.h>

namespace qel {

namespace {

// The zero-masked forms of the full-width operations: GCC 12 warns (maybe-uninitialized) on
// the unmasked ones, whose headers pass an undefined source.
constexpr __mmask16 allLanes = 0xFFFF;

// Stores the `keep` lanes of `x` and `y`, in lane order, as corners from `out` (16 corners are
// written, the ones past the kept being scratch); returns how many were kept.
__attribute__((target("avx512f"))) std::size_t storeCorners(
    __mmask16 keep, __m512i x, __m512i y, HullCorner* out)
{
    static_assert(sizeof(HullCorner) == 16 && offsetof(HullCorner, y) == 8);
    const __m512i keptX = _mm512_maskz_compress_epi32(keep, x);
    const __m512i keptY = _mm512_maskz_compress_epi32(keep, y);
    // (The zero-masked forms with every lane kept, as above.) Four corners a register: x0 y0 x1 y1
    // ... as 64-bit words.
    const __m512i firstFour = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i lastFour = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    const __m512i lowX
        = _mm512_maskz_cvtepi32_epi64(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, keptX, 0));
    const __m512i lowY
        = _mm512_maskz_cvtepi32_epi64(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, keptY, 0));
    const __m512i highX
        = _mm512_maskz_cvtepi32_epi64(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, keptX, 1));
    const __m512i highY
        = _mm512_maskz_cvtepi32_epi64(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, keptY, 1));
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(lowX, firstFour, lowY));
    _mm512_storeu_si512(out + 4, _mm512_permutex2var_epi64(lowX, lastFour, lowY));
    _mm512_storeu_si512(out + 8, _mm512_permutex2var_epi64(highX, firstFour, highY));
    _mm512_storeu_si512(out + 12, _mm512_permutex2var_epi64(highX, lastFour, highY));
    return std::size_t(std::popcount(unsigned(keep)));
}

// How far the corners c_j of the lanes turn with their neighbours, 2 c_j - c_(j-1) - c_(j+1),
// where corner row j's corner is the outer one of runs j - 1 and j: `combine` (max for the
// right side, min for the left) of their column `ends`. `ends` holds runs k .. k + 15 and
// `previous` runs k - 16 .. k - 1; the lanes' corner rows are k - 1 .. k + 14. Also gives the
// corners themselves.
template <typename Combine>
__attribute__((target("avx512f"))) __m512i cornerTurns(
    __m512i ends, __m512i previous, Combine combine, __m512i& corners)
{
    const __m512i twoBefore = _mm512_maskz_alignr_epi32(allLanes, ends, previous, 13);
    const __m512i before = _mm512_maskz_alignr_epi32(allLanes, ends, previous, 14);
    const __m512i own = _mm512_maskz_alignr_epi32(allLanes, ends, previous, 15);
    corners = combine(before, own);
    const __m512i above = combine(twoBefore, before);
    const __m512i below = combine(own, ends);
    // Exact in 32 bits: each difference is at most the particle's width.
    return _mm512_sub_epi32(_mm512_sub_epi32(corners, above), _mm512_sub_epi32(below, corners));
}

struct MaxLanes {
    __attribute__((target("avx512f"))) __m512i operator()(__m512i a, __m512i b) const
    {
        return _mm512_maskz_max_epi32(allLanes, a, b);
    }
};
struct MinLanes {
    __attribute__((target("avx512f"))) __m512i operator()(__m512i a, __m512i b) const
    {
        return _mm512_maskz_min_epi32(allLanes, a, b);
    }
};

} // namespace

__attribute__((target("avx512f"))) HullSideCounts oneRunHullSidesAvx512(const std::int32_t* runs,
    std::size_t count, std::int32_t endOffset, HullCorner* right, HullCorner* left)
{
    const std::int32_t top = runs[0];
    const std::int32_t* const last = runs + 3 * (count - 1);
    HullSideCounts kept {1, 1};
    right[1] = {runs[2] + endOffset, top};
    left[1] = {runs[1], top};
    // Past the runs, and before the first, an end that never wins: each corner row at the top
    // and bottom is then its one run's.
    const __m512i noEnd = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m512i noStart = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::max());
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i y = _mm512_add_epi32(lanes, _mm512_set1_epi32(top - 1));
    __m512i previousEnd = noEnd;
    __m512i previousStart = noStart;
    // The lanes' corner rows are k - 1 .. k + 14: the loop goes on until it has seen the last
    // corner row between two runs, count - 1.
    for (std::size_t k = 0; k <= count; k += 16) {
        const std::size_t rest = count - k;
        const __mmask16 present = rest >= 16 ? allLanes : __mmask16((1u << rest) - 1);
        // Corner rows 1 .. count - 1 lie between two runs; 0 and count are kept anyway.
        const __mmask16 between
            = __mmask16((rest >= 15 ? allLanes : (2u << rest) - 1) & (k == 0 ? 0xFFFCu : allLanes));
        const RunRecordLanes records = loadRunRecordLanes(runs + 3 * k, rest);
        const __m512i start = _mm512_mask_mov_epi32(noStart, present, records.first);
        const __m512i end
            = _mm512_mask_add_epi32(noEnd, present, records.last, _mm512_set1_epi32(endOffset));
        __m512i rightCorners, leftCorners;
        const __m512i rightTurns = cornerTurns(end, previousEnd, MaxLanes(), rightCorners);
        const __m512i leftTurns = cornerTurns(start, previousStart, MinLanes(), leftCorners);
        const __m512i zero = _mm512_setzero_si512();
        kept.right += storeCorners(_mm512_mask_cmpgt_epi32_mask(between, rightTurns, zero),
            rightCorners, y, right + kept.right + 1);
        kept.left += storeCorners(_mm512_mask_cmplt_epi32_mask(between, leftTurns, zero),
            leftCorners, y, left + kept.left + 1);
        previousEnd = end;
        previousStart = start;
        y = _mm512_add_epi32(y, _mm512_set1_epi32(16));
    }
    const std::int64_t bottom = std::int64_t(top) + std::int64_t(count);
    right[++kept.right] = {last[2] + endOffset, bottom};
    left[++kept.left] = {last[1], bottom};
    return kept;
}

} // namespace qel
