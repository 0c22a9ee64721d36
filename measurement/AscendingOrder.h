#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace qel {

// The most sizes ascendingOrder takes: its positions are 32-bit.
inline constexpr std::size_t maxOrderedSizes = std::numeric_limits<std::uint32_t>::max();

// The positions of `sizes` in ascending order of size: sizes[order[0]] <= sizes[order[1]] <=
// ... Equal sizes (a -0 and a +0 among them) come in no particular order. `sizes` hold no NaN
// and no more than maxOrderedSizes sizes; throws std::length_error for more.
//
// Made for the thousands of particle sizes of an image, where std::sort's comparisons cannot
// be predicted: a bucket sort on the sizes' bit patterns, which order as the doubles do (as
// they are when no size has its sign bit set, the common case), and in which a bucket is a
// narrow band of the sizes' logarithms, where particle sizes spread out (a size distribution
// is near log-normal). Each bucket then holds a size or two, or many equal ones, which one
// insertion sort over all of them puts in order; should buckets crowded with different sizes
// make that too long, std::sort finishes the order. Positions (4 bytes, not the 8 of a size)
// keep the buffers small enough to stay in the caches.
std::vector<std::uint32_t> ascendingOrder(std::span<const double> sizes);

} // namespace qel
