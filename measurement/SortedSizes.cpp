#include "measurement/SortedSizes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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

bool bySize(const SizeAtPosition& a, const SizeAtPosition& b)
{
    return a.size < b.size;
}

// Below this, a bucket is sorted by insertion; above, it is most often many equal sizes.
constexpr std::ptrdiff_t insertionSortLimit = 16;

void sortBucket(SizeAtPosition* begin, SizeAtPosition* end)
{
    if (end - begin <= insertionSortLimit) {
        for (SizeAtPosition* next = begin + 1; next < end; ++next) {
            const SizeAtPosition moving = *next;
            SizeAtPosition* hole = next;
            for (; hole > begin && bySize(moving, hole[-1]); --hole)
                *hole = hole[-1];
            *hole = moving;
        }
    } else if (!std::is_sorted(begin, end, bySize)) {
        std::sort(begin, end, bySize);
    }
}

} // namespace

std::vector<SizeAtPosition> sortedSizes(std::span<const double> sizes)
{
    std::vector<SizeAtPosition> sorted(sizes.size());
    if (sizes.empty())
        return sorted;
    std::uint64_t lowest = orderKey(sizes[0]), highest = lowest;
    for (const double x : sizes) {
        const std::uint64_t key = orderKey(x);
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
    }

    // About one bucket per size, each an equal share of the keys' range.
    const std::size_t bucketBits = std::bit_width(sizes.size());
    const std::size_t rangeBits = std::bit_width(highest - lowest);
    const std::size_t shift = rangeBits > bucketBits ? rangeBits - bucketBits : 0;
    const auto bucketOf = [&](double x) { return std::size_t((orderKey(x) - lowest) >> shift); };
    const std::size_t bucketCount = std::size_t((highest - lowest) >> shift) + 1;

    // Counting sort into the buckets: first each bucket's size, then where it starts, which
    // the scatter moves on to where it ends.
    std::vector<std::size_t> bucketEnd(bucketCount, 0);
    for (const double x : sizes)
        ++bucketEnd[bucketOf(x)];
    std::size_t start = 0;
    for (std::size_t& end : bucketEnd)
        start += std::exchange(end, start);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sorted[bucketEnd[bucketOf(sizes[i])]++] = {sizes[i], i};

    std::size_t bucketBegin = 0;
    for (const std::size_t end : bucketEnd) {
        sortBucket(sorted.data() + bucketBegin, sorted.data() + end);
        bucketBegin = end;
    }
    return sorted;
}

} // namespace qel
