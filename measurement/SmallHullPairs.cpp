#include "measurement/SmallHullPairs.h"

#include "measurement/FeretDiameters.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <immintrin.h>

namespace qel {

// Each lane group holds vertices i .. i + lanes - 1 and their edges; the loop over j
// broadcasts one vertex at a time. With packed (x, y) words, pmaddwd gives both dx^2 + dy^2
// of a difference and -ey * x + ex * y (the edge's reach of a vertex) in one instruction.

namespace {

// The largest of the 8 lanes.
__attribute__((target("avx2"))) std::int32_t largestLane(__m256i v)
{
    __m128i half = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

// area^2 / |edge|^2 of edges i .. i + 3; NaN past the last edge (0 / 0).
__attribute__((target("avx2"))) __m256d squaredWidths(
    const std::int32_t* edgeReach, const std::int32_t* edgeSquared, std::size_t i)
{
    const __m256d a
        = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(edgeReach + i)));
    const __m256d e
        = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(edgeSquared + i)));
    return _mm256_div_pd(_mm256_mul_pd(a, a), e);
}

// The edges whose width could be the narrowest: those with area^2 / |edge|^2 within a relative
// 2^-40 of the smallest. The width's own comparisons (FeretCalipers) are off by a few 2^-53 at
// most, so an edge further away can neither be chosen nor displace one of these: comparing
// only these, in order, chooses the same edge as comparing all.
__attribute__((target("avx2"))) std::uint64_t narrowEdgesAvx2(
    const std::int32_t* edgeReach, const std::int32_t* edgeSquared, std::size_t count)
{
    __m256d smallest = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < count; i += 4)
        smallest = _mm256_min_pd(
            squaredWidths(edgeReach, edgeSquared, i), smallest); // keeps smallest over NaN
    smallest = _mm256_min_pd(smallest, _mm256_permute2f128_pd(smallest, smallest, 1));
    smallest = _mm256_min_pd(smallest, _mm256_permute_pd(smallest, 0x5));
    const __m256d bound = _mm256_mul_pd(smallest, _mm256_set1_pd(1 + 0x1p-40));
    std::uint64_t edges = 0;
    for (std::size_t i = 0; i < count; i += 4) {
        const __m256d near
            = _mm256_cmp_pd(squaredWidths(edgeReach, edgeSquared, i), bound, _CMP_LE_OQ);
        edges |= std::uint64_t(std::uint32_t(_mm256_movemask_pd(near))) << i;
    }
    return count == smallHullMostCorners ? edges : edges & ((std::uint64_t(1) << count) - 1);
}

} // namespace

// The zero-masked forms with every lane kept: GCC 12 warns (maybe-uninitialized) on the
// unmasked max, rotate and extract, whose headers pass an undefined source.
constexpr __mmask16 allLanes = 0xFFFF;

__attribute__((target("avx512f,avx512bw"))) LongestPairs smallHullPairsAvx512(
    const std::uint32_t* corners, std::size_t count, std::int32_t* farthestSquared,
    std::int32_t* edgeReach, std::int32_t* edgeSquared)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i longest = zero;
    for (std::size_t i = 0; i < count; i += 16) {
        const __m512i own = _mm512_loadu_si512(corners + i);
        const __m512i edge = _mm512_sub_epi16(_mm512_loadu_si512(corners + i + 1), own);
        // (ex, ey) -> (-ey, ex): swap the halves, then negate the low one.
        const __m512i swapped = _mm512_maskz_rol_epi32(allLanes, edge, 16);
        const __m512i normal = _mm512_mask_sub_epi16(swapped, 0x55555555, zero, swapped);
        __m512i farthest = zero;
        __m512i reach = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
        for (std::size_t j = 0; j < count; ++j) {
            const __m512i other = _mm512_set1_epi32(std::int32_t(corners[j]));
            const __m512i d = _mm512_sub_epi16(other, own);
            farthest = _mm512_maskz_max_epi32(allLanes, farthest, _mm512_madd_epi16(d, d));
            reach = _mm512_maskz_max_epi32(allLanes, reach, _mm512_madd_epi16(other, normal));
        }
        longest = _mm512_maskz_max_epi32(allLanes, longest, farthest);
        _mm512_storeu_si512(farthestSquared + i, farthest);
        _mm512_storeu_si512(edgeSquared + i, _mm512_madd_epi16(edge, edge));
        _mm512_storeu_si512(edgeReach + i, _mm512_sub_epi32(reach, _mm512_madd_epi16(own, normal)));
    }
    // The padding lanes repeat corner 0, so they change neither the length nor the ends.
    LongestPairs pairs;
    pairs.squaredLength
        = largestLane(_mm256_max_epi32(_mm512_maskz_extracti64x4_epi64(0xF, longest, 0),
            _mm512_maskz_extracti64x4_epi64(0xF, longest, 1)));
    const __m512i length = _mm512_set1_epi32(pairs.squaredLength);
    for (std::size_t i = 0; i < count; i += 16) {
        const __mmask16 ends
            = _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(farthestSquared + i), length);
        pairs.ends |= std::uint64_t(ends) << i;
    }
    pairs.narrowEdges = narrowEdgesAvx2(edgeReach, edgeSquared, count);
    return pairs;
}

__attribute__((target("avx2"))) LongestPairs smallHullPairsAvx2(const std::uint32_t* corners,
    std::size_t count, std::int32_t* farthestSquared, std::int32_t* edgeReach,
    std::int32_t* edgeSquared)
{
    // psignw by -1 in the low half and +1 in the high half of each word pair.
    const __m256i negateLow = _mm256_set1_epi32(0x0001FFFF);
    __m256i longest = _mm256_setzero_si256();
    for (std::size_t i = 0; i < count; i += 8) {
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(corners + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(corners + i + 1));
        const __m256i edge = _mm256_sub_epi16(next, own);
        const __m256i swapped
            = _mm256_or_si256(_mm256_slli_epi32(edge, 16), _mm256_srli_epi32(edge, 16));
        const __m256i normal = _mm256_sign_epi16(swapped, negateLow);
        __m256i farthest = _mm256_setzero_si256();
        __m256i reach = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
        for (std::size_t j = 0; j < count; ++j) {
            const __m256i other = _mm256_set1_epi32(std::int32_t(corners[j]));
            const __m256i d = _mm256_sub_epi16(other, own);
            farthest = _mm256_max_epi32(farthest, _mm256_madd_epi16(d, d));
            reach = _mm256_max_epi32(reach, _mm256_madd_epi16(other, normal));
        }
        longest = _mm256_max_epi32(longest, farthest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(farthestSquared + i), farthest);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(edgeSquared + i), _mm256_madd_epi16(edge, edge));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(edgeReach + i),
            _mm256_sub_epi32(reach, _mm256_madd_epi16(own, normal)));
    }
    LongestPairs pairs;
    pairs.squaredLength = largestLane(longest);
    const __m256i length = _mm256_set1_epi32(pairs.squaredLength);
    for (std::size_t i = 0; i < count; i += 8) {
        const __m256i same = _mm256_cmpeq_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(farthestSquared + i)), length);
        pairs.ends |= std::uint64_t(std::uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(same))))
            << i;
    }
    pairs.narrowEdges = narrowEdgesAvx2(edgeReach, edgeSquared, count);
    return pairs;
}

// Four corners at a time: their 64-bit words less the first corner's, the range checked on
// every word, and vpmovqw packs the low 16 bits of each, x then y, which is the packed layout.
__attribute__((target("avx512f,avx512bw"))) bool packSmallHullAvx512(
    const HullCorner* corners, std::size_t count, std::uint32_t* packed)
{
    static_assert(sizeof(HullCorner) == 2 * sizeof(std::int64_t) && offsetof(HullCorner, y) == 8);
    const std::int64_t* const words = &corners[0].x;
    const __m512i origin = _mm512_set4_epi64(words[1], words[0], words[1], words[0]);
    const __m512i limit = _mm512_set1_epi64(smallHullCoordinateLimit);
    const __m512i span = _mm512_set1_epi64(2 * smallHullCoordinateLimit);
    __mmask8 outside = 0;
    for (std::size_t k = 0; k < count; k += 4) {
        const std::size_t rest = count - k;
        const __mmask8 present = rest >= 4 ? 0xFF : __mmask8((1u << (2 * rest)) - 1);
        const __m512i offset
            = _mm512_sub_epi64(_mm512_maskz_loadu_epi64(present, words + 2 * k), origin);
        // |offset| <= limit as one unsigned comparison.
        outside |= _mm512_mask_cmpgt_epu64_mask(present, _mm512_add_epi64(offset, limit), span);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(packed + k), _mm512_maskz_cvtepi64_epi16(0xFF, offset));
    }
    // The first corner packs to 0. Two lane groups of copies reach smallHullCapacity(count)
    // and overwrite what the last group stored past count.
    static_assert(smallHullCapacity(smallHullMostCorners) >= smallHullMostCorners + 32);
    _mm512_storeu_si512(packed + count, _mm512_setzero_si512());
    _mm512_storeu_si512(packed + count + 16, _mm512_setzero_si512());
    return outside == 0;
}

namespace {

// Corners first .. first + 15 packed into one register as packSmallHullAvx512 packs them, the
// lanes past the last corner holding corner 0 (packed: 0); `outside` gains the words beyond the
// limit. `present`: bit 2 k and 2 k + 1 set for each corner k there is, from corner 0.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i packLaneGroup(
    const std::int64_t* words, std::uint64_t present, std::size_t first, __m512i origin,
    __mmask8& outside)
{
    const __m512i limit = _mm512_set1_epi64(smallHullCoordinateLimit);
    const __m512i span = _mm512_set1_epi64(2 * smallHullCoordinateLimit);
    __m128i quarters[4];
    for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t k = first + 4 * q;
        const auto words4 = __mmask8(present >> (2 * k));
        const __m512i offset
            = _mm512_sub_epi64(_mm512_maskz_loadu_epi64(words4, words + 2 * k), origin);
        outside |= _mm512_mask_cmpgt_epu64_mask(words4, _mm512_add_epi64(offset, limit), span);
        quarters[q] = _mm512_maskz_cvtepi64_epi16(words4, offset);
    }
    const __m512i low = _mm512_inserti32x4(_mm512_zextsi128_si512(quarters[0]), quarters[1], 1);
    return _mm512_inserti32x4(_mm512_inserti32x4(low, quarters[2], 2), quarters[3], 3);
}

// area^2 / |edge|^2 of the 8 edges in `half` (0: lanes 0 .. 7) of a lane group; NaN where the
// edge has no length (0 / 0), as for squaredWidths.
__attribute__((target("avx512f"), always_inline)) inline __m512d squaredWidthLanes(
    __m512i edgeReach, __m512i edgeSquared, int half)
{
    const __m256i reach = half == 0 ? _mm512_maskz_extracti64x4_epi64(0xF, edgeReach, 0)
                                    : _mm512_maskz_extracti64x4_epi64(0xF, edgeReach, 1);
    const __m256i squared = half == 0 ? _mm512_maskz_extracti64x4_epi64(0xF, edgeSquared, 0)
                                      : _mm512_maskz_extracti64x4_epi64(0xF, edgeSquared, 1);
    const __m512d a = _mm512_maskz_cvtepi32_pd(0xFF, reach);
    return _mm512_div_pd(_mm512_mul_pd(a, a), _mm512_maskz_cvtepi32_pd(0xFF, squared));
}

// The pairs of the `count` (<= Corners) corners packed in own[0 .. Groups), zeros past the
// last, and own[Groups] zero: smallHullPairsAvx512's results, the edges written out. Only the
// first `Corners` lanes are paired and measured: the rest are copies of corner 0, which change
// nothing, so that small hulls, many of them, take half the work.
template <std::size_t Groups, std::size_t Corners = 16 * Groups>
__attribute__((target("avx512f,avx512bw,bmi2"), always_inline)) inline LongestPairs pairsOfLanes(
    const __m512i* own, std::size_t count, std::int32_t* edgeReach, std::int32_t* edgeSquared)
{
    const __m512i zero = _mm512_setzero_si512();
    // The corners broadcast one at a time, as the memory kernel reads them.
    alignas(64) std::uint32_t packed[16 * Groups];
    __m512i edge[Groups], normal[Groups], farthest[Groups], reach[Groups];
    for (std::size_t g = 0; g < Groups; ++g) {
        _mm512_store_si512(packed + 16 * g, own[g]);
        // Past the last corner comes corner 0 again, which packs to 0.
        const __m512i next = _mm512_maskz_alignr_epi32(allLanes, own[g + 1], own[g], 1);
        edge[g] = _mm512_sub_epi16(next, own[g]);
        const __m512i swapped = _mm512_maskz_rol_epi32(allLanes, edge[g], 16);
        normal[g] = _mm512_mask_sub_epi16(swapped, 0x55555555, zero, swapped);
        farthest[g] = zero;
        reach[g] = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
    }
    // Every lane group's corners, the padding too: a copy of corner 0 changes no maximum, and a
    // fixed count leaves no loop exit to mispredict.
    static_assert(Corners % 8 == 0 && Corners <= 16 * Groups);
#pragma GCC unroll 32
    for (std::size_t j = 0; j < Corners; ++j) {
        const __m512i other = _mm512_set1_epi32(std::int32_t(packed[j]));
        for (std::size_t g = 0; g < Groups; ++g) {
            const __m512i d = _mm512_sub_epi16(other, own[g]);
            farthest[g] = _mm512_maskz_max_epi32(allLanes, farthest[g], _mm512_madd_epi16(d, d));
            reach[g]
                = _mm512_maskz_max_epi32(allLanes, reach[g], _mm512_madd_epi16(other, normal[g]));
        }
    }
    LongestPairs pairs;
    __m512i longest = farthest[0];
    for (std::size_t g = 1; g < Groups; ++g)
        longest = _mm512_maskz_max_epi32(allLanes, longest, farthest[g]);
    pairs.squaredLength
        = largestLane(_mm256_max_epi32(_mm512_maskz_extracti64x4_epi64(0xF, longest, 0),
            _mm512_maskz_extracti64x4_epi64(0xF, longest, 1)));
    const __m512i length = _mm512_set1_epi32(pairs.squaredLength);
    const std::uint64_t lanesInUse = _bzhi_u64(~std::uint64_t(0), unsigned(count));
    std::uint64_t ends = 0;
    constexpr std::size_t widthHalves = Corners / 8;
    __m512d widths[widthHalves];
    __m512d smallest = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    for (std::size_t g = 0; g < Groups; ++g) {
        ends |= std::uint64_t(_mm512_cmpeq_epi32_mask(farthest[g], length)) << (16 * g);
        const __m512i groupReach = _mm512_sub_epi32(reach[g], _mm512_madd_epi16(own[g], normal[g]));
        const __m512i groupSquared = _mm512_madd_epi16(edge[g], edge[g]);
        _mm512_storeu_si512(edgeReach + 16 * g, groupReach);
        _mm512_storeu_si512(edgeSquared + 16 * g, groupSquared);
        for (int half = 0; half < 2 && 2 * g + std::size_t(half) < widthHalves; ++half) {
            widths[2 * g + half] = squaredWidthLanes(groupReach, groupSquared, half);
            // The second operand wins over NaN: past the last edge, smallest stays.
            smallest = _mm512_maskz_min_pd(0xFF, widths[2 * g + half], smallest);
        }
    }
    pairs.ends = ends & lanesInUse;
    __m256d quarter = _mm256_min_pd(_mm512_maskz_extractf64x4_pd(0xF, smallest, 0),
        _mm512_maskz_extractf64x4_pd(0xF, smallest, 1));
    quarter = _mm256_min_pd(quarter, _mm256_permute2f128_pd(quarter, quarter, 1));
    quarter = _mm256_min_pd(quarter, _mm256_permute_pd(quarter, 0x5));
    const __m512d bound
        = _mm512_mul_pd(_mm512_maskz_broadcastsd_pd(0xFF, _mm256_castpd256_pd128(quarter)),
            _mm512_set1_pd(1 + 0x1p-40));
    std::uint64_t narrow = 0;
    for (std::size_t w = 0; w < widthHalves; ++w)
        narrow |= std::uint64_t(_mm512_cmp_pd_mask(widths[w], bound, _CMP_LE_OQ)) << (8 * w);
    pairs.narrowEdges = narrow & lanesInUse;
    return pairs;
}

// smallHullPairsInRegistersAvx512 for hulls of up to 16 * Groups vertices.
template <std::size_t Groups>
__attribute__((target("avx512f,avx512bw,bmi2"))) bool pairsInRegisters(const HullCorner* corners,
    std::size_t count, LongestPairs& pairs, std::int32_t* edgeReach, std::int32_t* edgeSquared)
{
    static_assert(sizeof(HullCorner) == 2 * sizeof(std::int64_t) && offsetof(HullCorner, y) == 8);
    const std::int64_t* const words = &corners[0].x;
    // One load of the first corner into every pair of words (the compiler makes four stores
    // and a load of _mm512_set4_epi64, which cannot forward).
    const __m512i origin = _mm512_maskz_broadcast_i32x4(
        allLanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)));
    __mmask8 outside = 0;
    __m512i own[Groups + 1];
    const std::uint64_t present = _bzhi_u64(~std::uint64_t(0), unsigned(2 * count));
    for (std::size_t g = 0; g < Groups; ++g)
        own[g] = packLaneGroup(words, present, 16 * g, origin, outside);
    own[Groups] = _mm512_setzero_si512();
    pairs = pairsOfLanes<Groups>(own, count, edgeReach, edgeSquared);
    return outside == 0;
}

} // namespace

__attribute__((target("avx512f,avx512bw,bmi2"))) bool smallHullPairsInRegistersAvx512(
    const HullCorner* corners, std::size_t count, LongestPairs& pairs, std::int32_t* edgeReach,
    std::int32_t* edgeSquared)
{
    return count <= 16 ? pairsInRegisters<1>(corners, count, pairs, edgeReach, edgeSquared)
                       : pairsInRegisters<2>(corners, count, pairs, edgeReach, edgeSquared);
}

__attribute__((target("avx512f,avx512bw,bmi2"))) LongestPairs smallHullPairsOfPackedAvx512(
    const std::uint32_t* packed, std::size_t count, std::int32_t* edgeReach,
    std::int32_t* edgeSquared)
{
    const __m512i own[3]
        = {_mm512_load_si512(packed), _mm512_load_si512(packed + 16), _mm512_setzero_si512()};
    if (count <= 8)
        return pairsOfLanes<1, 8>(own, count, edgeReach, edgeSquared);
    return count <= 16 ? pairsOfLanes<1>(own, count, edgeReach, edgeSquared)
                       : pairsOfLanes<2>(own, count, edgeReach, edgeSquared);
}

bool cpuHasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

} // namespace qel
