#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// Every vertex pair of a small convex hull at once, in SIMD lanes, for the Feret diameters.
//
// Why brute force: a typical particle's hull has 20 to 40 vertices, and the rotating calipers
// spend most of their time on mispredicted branches (how far the opposite vertex moves, which
// pair is longer). Comparing all n^2 pairs in 16 (or 8) lanes costs about n^2 / 16 steps with
// no data-dependent branch, which is less for such hulls; large hulls keep the calipers.
//
// A corner is packed into 32 bits: x in the low 16, y in the high 16, both signed, relative to
// any common origin and within +-smallHullCoordinateLimit, so that every coordinate
// difference fits 16 bits and every product sum below fits 32 (pmaddwd does exactly that).

// The largest |coordinate| a packed corner may have.
inline constexpr std::int32_t smallHullCoordinateLimit = 16383;

// The lanes of the widest kernel: the corner and result arrays are padded to a multiple.
inline constexpr std::size_t smallHullLanes = 16;

// The room the arrays need for `count` corners: a whole number of lane groups, and one corner
// more (the first again, closing the last edge).
inline constexpr std::size_t smallHullCapacity(std::size_t count)
{
    return (count + smallHullLanes) / smallHullLanes * smallHullLanes + smallHullLanes;
}

inline std::uint32_t packSmallHullCorner(std::int32_t x, std::int32_t y)
{
    return std::uint32_t(std::uint16_t(x)) | (std::uint32_t(std::uint16_t(y)) << 16);
}

struct HullCorner;

// Packs the `count` (1 .. smallHullMostCorners) `corners` relative to the first into
// packed[0 .. count) and fills packed up to smallHullCapacity(count) with copies of the
// first, as the kernels read them; false when some corner lies further than
// smallHullCoordinateLimit from the first in x or y (packed then holds no valid hull). 8 bytes
// of each of the 4 corners of a lane group are read at once, none past the last corner. Only
// where cpuHasAvx512().
bool packSmallHullAvx512(const HullCorner* corners, std::size_t count, std::uint32_t* packed);

// The most corners a kernel takes: one bit per corner in LongestPairs::ends.
inline constexpr std::size_t smallHullMostCorners = 64;

// The longest corner pairs of a small hull, and the edges that may be its narrowest width.
struct LongestPairs {
    std::int32_t squaredLength = 0; // the largest |c_j - c_i|^2
    std::uint64_t ends = 0; // bit i: corner i is an end of a pair that long
    // Bit i: edge i's width is within a relative 2^-40 of the smallest, so that choosing
    // the narrowest among these, in order, chooses as among all edges.
    std::uint64_t narrowEdges = 0;
};

// `corners`: the hull's `count` (2 .. smallHullMostCorners) vertices in order around it, then
// copies of the first up to smallHullCapacity(count) entries. Returns the longest pairs and,
// for every vertex i < count, writes
//   farthestSquared[i] = max over j of |c_j - c_i|^2, and
//   edgeReach[i] = max over j of cross(c_i, c_i+1, c_j), twice the area of the largest
//                  triangle on the edge from c_i to the next vertex (the first after the last),
//   edgeSquared[i] = |c_i+1 - c_i|^2;
// the output arrays need smallHullCapacity(count) entries (those past count are scratch).
// The Avx512 kernel may only run where cpuHasAvx512(), the Avx2 one where cpuHasAvx2().
LongestPairs smallHullPairsAvx512(const std::uint32_t* corners, std::size_t count,
    std::int32_t* farthestSquared, std::int32_t* edgeReach, std::int32_t* edgeSquared);
LongestPairs smallHullPairsAvx2(const std::uint32_t* corners, std::size_t count,
    std::int32_t* farthestSquared, std::int32_t* edgeReach, std::int32_t* edgeSquared);

// The most corners smallHullPairsInRegistersAvx512 takes: two lane groups.
inline constexpr std::size_t registerHullMostCorners = 32;

// packSmallHullAvx512 followed by smallHullPairsAvx512, for hulls of up to
// registerHullMostCorners vertices (nearly every particle's): the packed corners and the
// per-vertex results stay in registers, and only the edges are written out, edgeReach[i] and
// edgeSquared[i] for i < count as smallHullPairsAvx512 gives them (both arrays need
// registerHullMostCorners entries; farthestSquared is not written). `corners`: the hull's
// `count` (2 .. registerHullMostCorners) vertices in order around it. False, with `pairs` and
// the arrays meaningless, when some corner lies further than smallHullCoordinateLimit from the
// first in x or y. No corner past the last is read. Only where cpuHasAvx512().
//
// Why: for such hulls the kernel's own loop is a few dozen instructions, and the packing into
// memory, the padding, the results stored and loaded again and the widths computed twice cost
// more than it.
bool smallHullPairsInRegistersAvx512(const HullCorner* corners, std::size_t count,
    LongestPairs& pairs, std::int32_t* edgeReach, std::int32_t* edgeSquared);

// smallHullPairsInRegistersAvx512 for corners packed already: `packed`, 64-byte aligned, holds
// the `count` (2 .. registerHullMostCorners) corners packed relative to the first and then zeros
// up to registerHullMostCorners entries. Only where cpuHasAvx512().
LongestPairs smallHullPairsOfPackedAvx512(const std::uint32_t* packed, std::size_t count,
    std::int32_t* edgeReach, std::int32_t* edgeSquared);

bool cpuHasAvx512();

} // namespace qel
