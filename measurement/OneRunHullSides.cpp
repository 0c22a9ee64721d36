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
    // cross(previous, corner, next); every difference within 2^15 in x and 16 in y.
    const __m512i cross = _mm512_sub_epi32(
        _mm512_mullo_epi32(_mm512_sub_epi32(x, previousX), _mm512_sub_epi32(nextY, previousY)),
        _mm512_mullo_epi32(_mm512_sub_epi32(y, previousY), _mm512_sub_epi32(nextX, previousX)));
    const __mmask16 turns = Turn > 0 ? _mm512_cmpgt_epi32_mask(cross, _mm512_setzero_si512())
                                     : _mm512_cmplt_epi32_mask(cross, _mm512_setzero_si512());
    const unsigned ends = 1u | (1u << (count - 1));
    return __mmask16((turns | ends) & ((1u << count) - 1));
}

// The outer corners of 16 corner rows from `first`, relative to `origin`, and the runs' ends
// the next lane group needs.
struct SideLanes {
    __m512i end; // runs first .. first + 15: past the last column, or noEnd past the last run
    __m512i start; // their first column, or noStart
    __m512i rightX; // corner row first + lane: the larger end of the runs above and below it
    __m512i leftX; // the smaller start
    __mmask16 outside = 0; // the corner rows further than smallHullCoordinateLimit in x
};

// `endAbove`, `startAbove`: SideLanes::end and start of the group before (for the first,
// noEnd and noStart: ends that never win, so that the top corner row is its one run's).
__attribute__((target("avx512f"), always_inline)) inline SideLanes cornerRowLanes(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset, std::size_t first,
    __m512i origin, __m512i endAbove, __m512i startAbove)
{
    const __m512i noEnd = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m512i noStart = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::max());
    const std::size_t rest = count > first ? count - first : 0;
    const __mmask16 present = rest >= 16 ? allLanes : __mmask16((1u << rest) - 1);
    const RunRecordLanes records = loadRunRecordLanes(runs + 3 * first, rest);
    SideLanes lanes;
    lanes.end = _mm512_mask_add_epi32(noEnd, present, records.last, _mm512_set1_epi32(endOffset));
    lanes.start = _mm512_mask_mov_epi32(noStart, present, records.first);
    const __m512i endsAbove = _mm512_maskz_alignr_epi32(allLanes, lanes.end, endAbove, 15);
    const __m512i startsAbove = _mm512_maskz_alignr_epi32(allLanes, lanes.start, startAbove, 15);
    lanes.rightX = _mm512_sub_epi32(_mm512_maskz_max_epi32(allLanes, endsAbove, lanes.end), origin);
    lanes.leftX
        = _mm512_sub_epi32(_mm512_maskz_min_epi32(allLanes, startsAbove, lanes.start), origin);
    // |x| <= limit as one unsigned comparison (the ends are within 2^30 of each other).
    const __m512i limit = _mm512_set1_epi32(smallHullCoordinateLimit);
    const __m512i span = _mm512_set1_epi32(2 * smallHullCoordinateLimit);
    lanes.outside = _mm512_cmpgt_epu32_mask(_mm512_add_epi32(lanes.rightX, limit), span)
        | _mm512_cmpgt_epu32_mask(_mm512_add_epi32(lanes.leftX, limit), span);
    return lanes;
}

struct RightSide {
    static constexpr bool right = true;
};
struct LeftSide {
    static constexpr bool right = false;
};

// The lanes whose corner `x` turns strictly with the corner rows above and below, 2 x - (their
// x) > 0 on the right side, < 0 on the left.
template <typename Side>
__attribute__((target("avx512f"), always_inline)) inline __mmask16 turnsOfConsecutive(
    __m512i x, __m512i above, __m512i below)
{
    const __m512i turn = _mm512_sub_epi32(_mm512_sub_epi32(x, above), _mm512_sub_epi32(below, x));
    return Side::right ? _mm512_cmpgt_epi32_mask(turn, _mm512_setzero_si512())
                       : _mm512_cmplt_epi32_mask(turn, _mm512_setzero_si512());
}

// turnsOfConsecutive for corner rows 0 .. 31 (`upper`: 0 .. 15, `lower`: 16 .. 31); the first
// and last rows' bits are meaningless.
template <typename Side>
__attribute__((target("avx512f"), always_inline)) inline std::uint32_t consecutiveTurns(
    __m512i upper, __m512i lower)
{
    const __mmask16 upperTurns
        = turnsOfConsecutive<Side>(upper, _mm512_maskz_alignr_epi32(allLanes, upper, upper, 15),
            _mm512_maskz_alignr_epi32(allLanes, lower, upper, 1));
    const __mmask16 lowerTurns
        = turnsOfConsecutive<Side>(lower, _mm512_maskz_alignr_epi32(allLanes, lower, upper, 15),
            _mm512_maskz_alignr_epi32(allLanes, lower, lower, 1));
    return std::uint32_t(upperTurns) | (std::uint32_t(lowerTurns) << 16);
}

// The lanes of `upper` (rows 0 .. 15) and `lower` (16 .. 31) whose bit is set in `kept`, in
// order in one register; at most 16 bits are set.
__attribute__((target("avx512f,popcnt"), always_inline)) inline __m512i mergeKept(
    std::uint32_t kept, __m512i upper, __m512i lower, __m512i lanes)
{
    const __m512i keptUpper = _mm512_maskz_compress_epi32(__mmask16(kept), upper);
    const __m512i keptLower = _mm512_maskz_compress_epi32(__mmask16(kept >> 16), lower);
    const auto upperCount = std::int32_t(std::popcount(kept & 0xFFFFu));
    // Lane i < upperCount from keptUpper, else lane i - upperCount of keptLower (index 16 + ..).
    const __mmask16 fromLower = _mm512_cmpge_epi32_mask(lanes, _mm512_set1_epi32(upperCount));
    const __m512i index
        = _mm512_mask_add_epi32(lanes, fromLower, lanes, _mm512_set1_epi32(16 - upperCount));
    return _mm512_maskz_permutex2var_epi32(allLanes, keptUpper, index, keptLower);
}

} // namespace

__attribute__((target("avx512f,popcnt,bmi2"))) bool shortOneRunHullAvx512(
    const std::int32_t* runs, std::size_t count, std::int32_t endOffset, ShortOneRunHull& hull)
{
    // Corner rows 0 .. 15 in the first lane group, 16 .. 31 in the second: row j lies between
    // runs j - 1 and j, relative to the top corner row's right corner.
    const __m512i origin = _mm512_set1_epi32(runs[2] + endOffset);
    // Before the first run and past the last, ends that never win: the top and bottom corner
    // rows are then their one run's.
    const __m512i noEnd = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m512i noStart = _mm512_set1_epi32(std::numeric_limits<std::int32_t>::max());
    const SideLanes upper = cornerRowLanes(runs, count, endOffset, 0, origin, noEnd, noStart);
    const SideLanes lower
        = cornerRowLanes(runs, count, endOffset, 16, origin, upper.end, upper.start);
    const std::uint32_t rowMask = (2u << count) - 1; // corner rows 0 .. count
    if (((upper.outside | (std::uint32_t(lower.outside) << 16)) & rowMask) != 0)
        return false;
    // The first round, over every corner row: rows one below the other, so that the turn is
    // 2 x - (the neighbours' x). The top and bottom rows are kept.
    const std::uint32_t ends = 1u | (1u << count);
    const std::uint32_t rightTurns = consecutiveTurns<RightSide>(upper.rightX, lower.rightX);
    const std::uint32_t leftTurns = consecutiveTurns<LeftSide>(upper.leftX, lower.leftX);
    const std::uint32_t rightKept = (rightTurns | ends) & rowMask;
    const std::uint32_t leftKept = (leftTurns | ends) & rowMask;
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i lowerLanes = _mm512_add_epi32(lanes, _mm512_set1_epi32(16));
    unsigned rightCount = unsigned(std::popcount(rightKept));
    unsigned leftCount = unsigned(std::popcount(leftKept));
    if (rightCount > 16 || leftCount > 16)
        return false;
    __m512i rightX = mergeKept(rightKept, upper.rightX, lower.rightX, lanes);
    __m512i rightY = mergeKept(rightKept, lanes, lowerLanes, lanes);
    __m512i leftX = mergeKept(leftKept, upper.leftX, lower.leftX, lanes);
    __m512i leftY = mergeKept(leftKept, lanes, lowerLanes, lanes);
    // Then rounds over the corners left, until every one turns with its neighbours.
    for (;;) {
        const __mmask16 rightTurning = turningLanes<+1>(rightX, rightY, rightCount);
        const __mmask16 leftTurning = turningLanes<-1>(leftX, leftY, leftCount);
        const unsigned rightLeft = unsigned(std::popcount(unsigned(rightTurning)));
        const unsigned leftLeft = unsigned(std::popcount(unsigned(leftTurning)));
        if (rightLeft == rightCount && leftLeft == leftCount)
            break;
        rightX = _mm512_maskz_compress_epi32(rightTurning, rightX);
        rightY = _mm512_maskz_compress_epi32(rightTurning, rightY);
        leftX = _mm512_maskz_compress_epi32(leftTurning, leftX);
        leftY = _mm512_maskz_compress_epi32(leftTurning, leftY);
        rightCount = rightLeft;
        leftCount = leftLeft;
    }
    // Hull vertex i: the right side's lane i, then the left side's from the bottom, lane
    // count - 1 - i of the left side (the permute's index 16 + lane); zeros past the last.
    const unsigned n = rightCount + leftCount;
    const __m512i onRight = _mm512_set1_epi32(std::int32_t(rightCount));
    const __m512i lastOnLeft = _mm512_set1_epi32(std::int32_t(16 + n - 1));
    for (unsigned g = 0; g < 2; ++g) {
        const __m512i vertex = _mm512_add_epi32(lanes, _mm512_set1_epi32(std::int32_t(16 * g)));
        const __mmask16 fromLeft = _mm512_cmpge_epi32_mask(vertex, onRight);
        const __m512i index = _mm512_mask_sub_epi32(vertex, fromLeft, lastOnLeft, vertex);
        const auto inHull = __mmask16(_bzhi_u32(0xFFFF, n > 16 * g ? n - 16 * g : 0));
        const __m512i x = _mm512_maskz_permutex2var_epi32(inHull, rightX, index, leftX);
        const __m512i y = _mm512_maskz_permutex2var_epi32(inHull, rightY, index, leftY);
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
