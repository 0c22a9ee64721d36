#include "measurement/AscendingOrder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace qel {

namespace {

// Unsigned integers that order as the doubles they come from: the bit patterns of positive
// doubles order as their values; negative ones, the sign bit set, order in reverse.
std::uint64_t orderKey(double x)
{
    constexpr std::uint64_t sign = std::uint64_t(1) << 63;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return (bits & sign) != 0 ? ~bits : bits | sign;
}

// Buckets of more sizes than this are sorted on their own before the insertion sort (most hold
// many equal sizes, which the insertion sort leaves in place, but a crowded one would cost it
// the square of its size).
constexpr std::uint32_t crowdedBucket = 16;

// The insertion sort of positions already in their buckets: each moves within its bucket
// only, so the work is the disorder within the buckets, and one already in place costs one
// comparison.
template <typename Less> void insertionSort(std::vector<std::uint32_t>& order, Less less)
{
    for (std::size_t next = 1; next < order.size(); ++next) {
        const std::uint32_t moving = order[next];
        if (!less(moving, order[next - 1]))
            continue;
        std::size_t hole = next;
        for (; hole > 0 && less(moving, order[hole - 1]); --hole)
            order[hole] = order[hole - 1];
        order[hole] = moving;
    }
}

} // namespace

std::vector<std::uint32_t> ascendingOrder(std::span<const double> sizes)
{
    if (sizes.size() > maxOrderedSizes)
        throw std::length_error("too many sizes to order");
    std::vector<std::uint32_t> order(sizes.size());
    if (sizes.empty())
        return order;
    std::uint64_t lowest = orderKey(sizes[0]), highest = lowest;
    for (const double x : sizes) {
        const std::uint64_t key = orderKey(x);
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
    }

    // About one bucket for two sizes, each an equal share of the keys' range.
    const std::size_t bucketBits = std::bit_width(sizes.size()) - 1;
    const std::size_t rangeBits = std::bit_width(highest - lowest);
    const std::size_t shift = rangeBits > bucketBits ? rangeBits - bucketBits : 0;
    const auto bucketOf = [&](double x) { return std::size_t((orderKey(x) - lowest) >> shift); };
    const std::size_t bucketCount = std::size_t((highest - lowest) >> shift) + 1;

    // Counting sort into the buckets: first each bucket's size, then where it starts, which
    // the scatter moves on to where it ends.
    std::vector<std::uint32_t> bucketEnd(bucketCount, 0);
    for (const double x : sizes)
        ++bucketEnd[bucketOf(x)];
    std::vector<std::size_t> crowded;
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        if (bucketEnd[b] > crowdedBucket)
            crowded.push_back(b);
        start += std::exchange(bucketEnd[b], start);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i)
        order[bucketEnd[bucketOf(sizes[i])]++] = std::uint32_t(i);

    const auto less = [&](std::uint32_t a, std::uint32_t b) { return sizes[a] < sizes[b]; };
    for (const std::size_t b : crowded) {
        const auto begin = order.begin() + (b == 0 ? 0 : bucketEnd[b - 1]);
        const auto end = order.begin() + bucketEnd[b];
        if (!std::is_sorted(begin, end, less))
            std::sort(begin, end, less);
    }
    insertionSort(order, less);
    return order;
}

} // namespace qel
