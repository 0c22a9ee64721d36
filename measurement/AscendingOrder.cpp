#include "measurement/AscendingOrder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace qel {

namespace {

// Unsigned integers that order as the doubles they come from. The bit patterns of doubles
// without the sign bit (positive, or +0) order as their values: the common case, read as they
// are.
// (Lambdas, so that each sort is made for its key.)
constexpr auto bitsOf = [](double x) { return std::bit_cast<std::uint64_t>(x); };
constexpr std::uint64_t signBit = std::uint64_t(1) << 63;
// Any double: negative ones, the sign bit set, order in reverse below the others.
constexpr auto signedOrderKey = [](double x) {
    const std::uint64_t bits = bitsOf(x);
    return (bits & signBit) != 0 ? ~bits : bits | signBit;
};

struct KeyRange {
    std::uint64_t lowest = 0, highest = 0;
};

// The smallest and the largest key of non-empty `sizes`; the even and the odd sizes apart,
// since each conditional move waits for the one before it.
template <typename Key> KeyRange keyRange(std::span<const double> sizes, Key key)
{
    KeyRange even {key(sizes[0]), key(sizes[0])}, odd = even;
    std::size_t i = 1;
    for (; i + 1 < sizes.size(); i += 2) {
        const std::uint64_t a = key(sizes[i]), b = key(sizes[i + 1]);
        odd = {std::min(odd.lowest, a), std::max(odd.highest, a)};
        even = {std::min(even.lowest, b), std::max(even.highest, b)};
    }
    if (i < sizes.size()) {
        const std::uint64_t a = key(sizes[i]);
        odd = {std::min(odd.lowest, a), std::max(odd.highest, a)};
    }
    return {std::min(even.lowest, odd.lowest), std::max(even.highest, odd.highest)};
}

// The insertion sort of positions already in their buckets: each moves within its bucket
// only, so the work is the disorder within the buckets (none for equal sizes), and one already
// in place costs one comparison. Gives up, returning false, beyond movesPerSize moves a size on
// the whole: a bucket crowded with different sizes would cost it the square of its size.
constexpr std::size_t movesPerSize = 8;
template <typename Less> bool insertionSort(std::vector<std::uint32_t>& order, Less less)
{
    std::size_t movesLeft = movesPerSize * order.size();
    for (std::size_t next = 1; next < order.size(); ++next) {
        const std::uint32_t moving = order[next];
        if (!less(moving, order[next - 1]))
            continue;
        std::size_t hole = next;
        for (; hole > 0 && less(moving, order[hole - 1]); --hole)
            order[hole] = order[hole - 1];
        order[hole] = moving;
        const std::size_t moves = next - hole;
        if (moves > movesLeft)
            return false;
        movesLeft -= moves;
    }
    return true;
}

// The bucket sort of non-empty `sizes` by `key`, whose keys lie in `range`.
template <typename Key>
std::vector<std::uint32_t> orderByKeys(std::span<const double> sizes, Key key, KeyRange range)
{
    // About one bucket for two sizes, each an equal share of the keys' range.
    const std::size_t bucketBits = std::bit_width(sizes.size()) - 1;
    const std::size_t rangeBits = std::bit_width(range.highest - range.lowest);
    const std::size_t shift = rangeBits > bucketBits ? rangeBits - bucketBits : 0;
    const auto bucketOf = [&](double x) { return std::size_t((key(x) - range.lowest) >> shift); };
    const std::size_t bucketCount = std::size_t((range.highest - range.lowest) >> shift) + 1;

    // Counting sort into the buckets: first each bucket's size, then where it starts, which
    // the scatter moves on to where it ends.
    std::vector<std::uint32_t> bucketEnd(bucketCount, 0);
    for (const double x : sizes)
        ++bucketEnd[bucketOf(x)];
    std::uint32_t start = 0;
    for (std::uint32_t& end : bucketEnd)
        start += std::exchange(end, start);
    std::vector<std::uint32_t> order(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        order[bucketEnd[bucketOf(sizes[i])]++] = std::uint32_t(i);

    const auto less = [&](std::uint32_t a, std::uint32_t b) { return sizes[a] < sizes[b]; };
    if (!insertionSort(order, less))
        std::sort(order.begin(), order.end(), less);
    return order;
}

} // namespace

std::vector<std::uint32_t> ascendingOrder(std::span<const double> sizes)
{
    if (sizes.size() > maxOrderedSizes)
        throw std::length_error("too many sizes to order");
    if (sizes.empty())
        return {};
    // A sign bit set makes the largest bit pattern: then the keys that order negative sizes.
    const KeyRange bitRange = keyRange(sizes, bitsOf);
    if ((bitRange.highest & signBit) == 0)
        return orderByKeys(sizes, bitsOf, bitRange);
    return orderByKeys(sizes, signedOrderKey, keyRange(sizes, signedOrderKey));
}

} // namespace qel
