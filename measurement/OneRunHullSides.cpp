#include "measurement/OneRunHullSides.h"

#include "measurement/RunRecordLanes.h"
#include "measurement/SmallHullPairs.h"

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

// The lanes among the first `count` of a side's corners (x, y) that turn strictly with their
// neighbours in the lanes, `Turn` as for dropStraightCorners (+1 on the right side, -1 on the
// left, the corners from the top); the first and last lanes are always kept.
template <int Turn>
__attribute__((target("avx512f"), always_inline)) inline __mmask16 turningLanes(
    __m512i x, __m512i y, unsigned count)
{
    const __m512i previousX = _mm512_maskz_alignr_epi32(allLanes, x, x, 15);
    const __m512i previousY = _mm512_maskz_alignr_epi32(allLanes, y, y, 15);
    const __m512i nextX = _mm512_maskz_alignr_epi32(allLanes, x, x, 1);
    const __m512i nextY = _mm512_maskz_alignr_epi32(allLanes, y, y, 1);
    // cross(previous, corner, next); every difference within 2^15 in x and 2^14 in y, so
    // that each product stays below 2^29.
    const __m512i cross = _mm512_sub_epi32(
        _mm512_mullo_epi32(_mm512_sub_epi32(x, previousX), _mm512_sub_epi32(nextY, previousY)),
        _mm512_mullo_epi32(_mm512_sub_epi32(y, previousY), _mm512_sub_epi32(nextX, previousX)));
    const __mmask16 turns = Turn > 0 ? _mm512_cmpgt_epi32_mask(cross, _mm512_setzero_si512())
                                     : _mm512_cmplt_epi32_mask(cross, _mm512_setzero_si512());
    const unsigned ends = 1u | (1u << (count - 1));
    return __mmask16((turns | ends) & ((1u << count) - 1));
}

// The lanes of `x` among `lanesToCheck` further than smallHullCoordinateLimit from 0.
__attribute__((target("avx512f"), always_inline)) inline __mmask16 outsidePackedRange(
    __mmask16 lanesToCheck, __m512i x)
{
    // |x| <= limit as one unsigned comparison (a difference that wrapped lies far outside).
    const __m512i limit = _mm512_set1_epi32(smallHullCoordinateLimit);
    const __m512i span = _mm512_set1_epi32(2 * smallHullCoordinateLimit);
    return _mm512_mask_cmpgt_epu32_mask(lanesToCheck, _mm512_add_epi32(x, limit), span);
}

// The lanes of `kept` before lane `count` followed by the lanes of `added`: lane i is added's
// lane i - count from lane `count` on. `count` may be negative (the lanes are then the
// continuation of `added` past lane -count) or above 16 (`kept` as it is); lanes further than
// 16 past `count` are meaningless.
__attribute__((target("avx512f"), always_inline)) inline __m512i appendLanes(
    __m512i kept, int count, __m512i added, __m512i lanes)
{
    const __mmask16 fromAdded = _mm512_cmpge_epi32_mask(lanes, _mm512_set1_epi32(count));
    // Index 16 + j: lane j of `added`.
    const __m512i index
        = _mm512_mask_add_epi32(lanes, fromAdded, lanes, _mm512_set1_epi32(16 - count));
    return _mm512_maskz_permutex2var_epi32(allLanes, kept, index, added);
}

// Up to 32 lanes in two registers.
struct TwoGroups {
    __m512i low; // lanes 0 .. 15
    __m512i high; // lanes 16 .. 31
};

// appendLanes over both registers: the first 16 lanes of `added` follow lane count - 1.
__attribute__((target("avx512f"), always_inline)) inline TwoGroups appendLanes(
    TwoGroups kept, int count, __m512i added, __m512i lanes)
{
    return {appendLanes(kept.low, count, added, lanes),
        appendLanes(kept.high, count - 16, added, lanes)};
}

// The lanes of `keep` among `groups`, in order from lane 0 (popcount(keep) of them).
__attribute__((target("avx512f,popcnt"), always_inline)) inline TwoGroups compressLanes(
    TwoGroups groups, std::uint32_t keep, __m512i lanes)
{
    const __m512i low = _mm512_maskz_compress_epi32(__mmask16(keep), groups.low);
    const __m512i high = _mm512_maskz_compress_epi32(__mmask16(keep >> 16), groups.high);
    return appendLanes(
        TwoGroups {low, _mm512_setzero_si512()}, std::popcount(keep & 0xFFFFu), high, lanes);
}

// One side's hull candidates, from the top: x relative to the hull's first vertex, y to the
// top corner row.
struct SideCandidates {
    TwoGroups x;
    TwoGroups y;
    unsigned count = 1;
    bool tooMany = false; // more than 32 candidates: the lanes do not hold them
};

// Appends the lanes of `keep` among `corners` (the corner rows of `rows`) to `side`.
__attribute__((target("avx512f,popcnt"), always_inline)) inline void addCandidates(
    SideCandidates& side, __mmask16 keep, __m512i corners, __m512i rows, __m512i lanes)
{
    const auto added = unsigned(std::popcount(unsigned(keep)));
    side.tooMany |= side.count + added > 32;
    const int count = int(side.count);
    side.x = appendLanes(side.x, count, _mm512_maskz_compress_epi32(keep, corners), lanes);
    side.y = appendLanes(side.y, count, _mm512_maskz_compress_epi32(keep, rows), lanes);
    side.count = std::min(side.count + added, 32u);
}

// turningLanes over both groups of `side`: lane 15's neighbour below is lane 16.
template <int Turn>
__attribute__((target("avx512f,bmi2"), always_inline)) inline std::uint32_t turningLanesOfTwo(
    const SideCandidates& side)
{
    const TwoGroups& x = side.x;
    const TwoGroups& y = side.y;
    const auto turns = [](__m512i cx, __m512i cy, __m512i px, __m512i py, __m512i nx, __m512i ny)
        __attribute__((target("avx512f")))
    {
        const __m512i cross = _mm512_sub_epi32(
            _mm512_mullo_epi32(_mm512_sub_epi32(cx, px), _mm512_sub_epi32(ny, py)),
            _mm512_mullo_epi32(_mm512_sub_epi32(cy, py), _mm512_sub_epi32(nx, px)));
        return Turn > 0 ? _mm512_cmpgt_epi32_mask(cross, _mm512_setzero_si512())
                        : _mm512_cmplt_epi32_mask(cross, _mm512_setzero_si512());
    };
    const __mmask16 low
        = turns(x.low, y.low, _mm512_maskz_alignr_epi32(allLanes, x.low, x.high, 15),
            _mm512_maskz_alignr_epi32(allLanes, y.low, y.high, 15),
            _mm512_maskz_alignr_epi32(allLanes, x.high, x.low, 1),
            _mm512_maskz_alignr_epi32(allLanes, y.high, y.low, 1));
    const __mmask16 high
        = turns(x.high, y.high, _mm512_maskz_alignr_epi32(allLanes, x.high, x.low, 15),
            _mm512_maskz_alignr_epi32(allLanes, y.high, y.low, 15),
            _mm512_maskz_alignr_epi32(allLanes, x.high, x.high, 1),
            _mm512_maskz_alignr_epi32(allLanes, y.high, y.high, 1));
    const std::uint32_t ends = 1u | (1u << (side.count - 1));
    return ((std::uint32_t(low) | (std::uint32_t(high) << 16)) | ends) & _bzhi_u32(~0u, side.count);
}

// Drops, in rounds, the corners of `side` that do not turn strictly with their neighbours,
// until every one does (`Turn` as for turningLanes). Sides of up to 16 candidates, most of
// them, take one register's rounds.
template <int Turn>
__attribute__((target("avx512f,popcnt,bmi2"), always_inline)) inline void dropInRounds(
    SideCandidates& side, __m512i lanes)
{
    if (side.count <= 16) {
        for (;;) {
            const __mmask16 turning = turningLanes<Turn>(side.x.low, side.y.low, side.count);
            const auto left = unsigned(std::popcount(unsigned(turning)));
            if (left == side.count)
                return;
            side.x.low = _mm512_maskz_compress_epi32(turning, side.x.low);
            side.y.low = _mm512_maskz_compress_epi32(turning, side.y.low);
            side.count = left;
        }
    }
    for (;;) {
        const std::uint32_t turning = turningLanesOfTwo<Turn>(side);
        const auto left = unsigned(std::popcount(turning));
        if (left == side.count)
            return;
        side.x = compressLanes(side.x, turning, lanes);
        side.y = compressLanes(side.y, turning, lanes);
        side.count = left;
    }
}

} // namespace

__attribute__((target("avx512f,popcnt,bmi2"))) bool shortOneRunHullAvx512(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset, ShortOneRunHull& hull)
{
    // Corner rows within the packed range, so that every product in turningLanes fits 32 bits.
    if (count >= std::size_t(smallHullCoordinateLimit))
        return false;
    const std::int32_t originX = runs[2] + endOffset; // the top corner row's right corner
    const __m512i origin = _mm512_set1_epi32(originX);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i zero = _mm512_setzero_si512();
    // The top corner row's corners are its one run's, and so are the bottom one's.
    SideCandidates right {{zero, zero}, {zero, zero}};
    SideCandidates left {{_mm512_maskz_set1_epi32(1, runs[1] - originX), zero}, {zero, zero}};
    // Past the runs, and before the first, an end that never wins (as oneRunHullSidesAvx512).
    const __m512i noEnd = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m512i noStart = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m512i previousEnd = noEnd;
    __m512i previousStart = noStart;
    __mmask16 outside = 0;
    // The lanes' corner rows are k - 1 .. k + 14, as in oneRunHullSidesAvx512; the first round
    // keeps those that turn with the corner rows above and below.
    for (std::size_t k = 0; k <= count; k += 16) {
        const std::size_t rest = count - k;
        const __mmask16 present = rest >= 16 ? allLanes : __mmask16((1u << rest) - 1);
        const __mmask16 between
            = __mmask16((rest >= 15 ? allLanes : (2u << rest) - 1) & (k == 0 ? 0xFFFCu : allLanes));
        const RunRecordLanes records = loadRunRecordLanes(runs + 3 * k, rest);
        const __m512i start = _mm512_mask_mov_epi32(noStart, present, records.first);
        const __m512i end
            = _mm512_mask_add_epi32(noEnd, present, records.last, _mm512_set1_epi32(endOffset));
        __m512i rightCorners, leftCorners;
        const __m512i rightTurns = cornerTurns(end, previousEnd, MaxLanes(), rightCorners);
        const __m512i leftTurns = cornerTurns(start, previousStart, MinLanes(), leftCorners);
        const __mmask16 rightKeep = _mm512_mask_cmpgt_epi32_mask(between, rightTurns, zero);
        const __mmask16 leftKeep = _mm512_mask_cmplt_epi32_mask(between, leftTurns, zero);
        rightCorners = _mm512_sub_epi32(rightCorners, origin);
        leftCorners = _mm512_sub_epi32(leftCorners, origin);
        outside |= outsidePackedRange(rightKeep, rightCorners)
            | outsidePackedRange(leftKeep, leftCorners);
        const __m512i rows = _mm512_add_epi32(lanes, _mm512_set1_epi32(std::int32_t(k) - 1));
        addCandidates(right, rightKeep, rightCorners, rows, lanes);
        addCandidates(left, leftKeep, leftCorners, rows, lanes);
        if (right.tooMany || left.tooMany)
            return false;
        previousEnd = end;
        previousStart = start;
    }
    const std::int32_t* const last = runs + 3 * (count - 1);
    const __m512i bottomRow = _mm512_set1_epi32(std::int32_t(count));
    addCandidates(right, 1, _mm512_set1_epi32(last[2] + endOffset - originX), bottomRow, lanes);
    addCandidates(left, 1, _mm512_set1_epi32(last[1] - originX), bottomRow, lanes);
    outside |= outsidePackedRange(1, left.x.low)
        | outsidePackedRange(1, _mm512_set1_epi32(last[1] - originX))
        | outsidePackedRange(1, _mm512_set1_epi32(last[2] + endOffset - originX));
    if (outside != 0 || right.tooMany || left.tooMany)
        return false;
    // Then rounds over the corners left, until every one turns with its neighbours.
    dropInRounds<+1>(right, lanes);
    dropInRounds<-1>(left, lanes);
    // Hull vertex i: the right side's lane i, then the left side's from the bottom, lane
    // n - 1 - i of the left side; zeros past the last.
    const unsigned n = right.count + left.count;
    if (n > registerHullMostCorners)
        return false;
    const __m512i onRight = _mm512_set1_epi32(std::int32_t(right.count));
    const __m512i lastOnLeft = _mm512_set1_epi32(std::int32_t(n - 1));
    for (unsigned g = 0; g < 2; ++g) {
        const __m512i vertex = _mm512_add_epi32(lanes, _mm512_set1_epi32(std::int32_t(16 * g)));
        const __mmask16 fromLeft = _mm512_cmpge_epi32_mask(vertex, onRight);
        const __m512i leftIndex = _mm512_sub_epi32(lastOnLeft, vertex);
        const auto inHull = __mmask16(_bzhi_u32(0xFFFF, n > 16 * g ? n - 16 * g : 0));
        const auto vertexOf = [&](const TwoGroups& rightSide, const TwoGroups& leftSide)
            __attribute__((target("avx512f")))
        {
            const __m512i onTheRight
                = _mm512_maskz_permutex2var_epi32(inHull, rightSide.low, vertex, rightSide.high);
            const __m512i onTheLeft
                = _mm512_maskz_permutex2var_epi32(allLanes, leftSide.low, leftIndex, leftSide.high);
            return _mm512_mask_mov_epi32(onTheRight, __mmask16(inHull & fromLeft), onTheLeft);
        };
        const __m512i x = vertexOf(right.x, left.x);
        const __m512i y = vertexOf(right.y, left.y);
        _mm512_store_si512(hull.x + 16 * g, x);
        _mm512_store_si512(hull.y + 16 * g, y);
        _mm512_store_si512(hull.packed + 16 * g,
            _mm512_or_si512(_mm512_and_si512(x, _mm512_set1_epi32(0xFFFF)),
                _mm512_maskz_slli_epi32(allLanes, y, 16)));
    }
    hull.count = n;
    return true;
}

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
