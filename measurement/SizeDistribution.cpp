#include "measurement/SizeDistribution.h"

#include "measurement/AscendingOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qel {

namespace {

constexpr std::array<long double, 3> percents = {10, 50, 90};

using DValues = std::array<double, 3>; // D10, D50, D90

std::optional<double> ratio(long double numerator, long double denominator)
{
    if (denominator == 0)
        return std::nullopt;
    return double(numerator / denominator);
}

std::optional<double> spanOf(const DValues& d)
{
    return ratio((long double)d[2] - d[0], d[1]);
}

// The weighted power sums of the sizes, in the sample's own order.
struct PowerSums {
    long double w = 0, wx = 0, wx2 = 0, wx3 = 0, wx4 = 0;
};

// The statistics from the power sums and the number-based D-values `q0`; the volume-based
// D-values, from volumeRanks(), only when the sizes have a volume.
template <typename VolumeRanks>
void fillStatistics(
    SizeDistribution& result, const PowerSums& sums, const DValues& q0, VolumeRanks volumeRanks)
{
    const auto [sumW, sumWx, sumWx2, sumWx3, sumWx4] = sums;
    result.number = {q0[0], q0[1], q0[2], ratio(sumWx, sumW), spanOf(q0)};
    if (sumWx3 > 0) {
        const DValues q3 = volumeRanks();
        result.volume
            = {q3[0], q3[1], q3[2], ratio(sumWx4, sumWx3), ratio(sumWx3, sumWx2), spanOf(q3)};
    }
}

// With weights (the edge correction's).

struct WeightedSize {
    double x = 0;
    double w = 1;
};

// The nearest-rank D10, D50 and D90 for the cumulative amounts amount(j) summed in order.
template <typename Amount>
DValues nearestRanks(const std::vector<WeightedSize>& sorted, Amount amount)
{
    long double total = 0;
    for (const WeightedSize& s : sorted)
        total += amount(s);
    DValues d {};
    std::size_t p = 0;
    long double cumulative = 0;
    for (const WeightedSize& s : sorted) {
        cumulative += amount(s);
        while (p < percents.size() && 100 * cumulative >= percents[p] * total)
            d[p++] = s.x;
        if (p == percents.size())
            break;
    }
    while (p < percents.size()) // only when rounding left the last sum short of the total
        d[p++] = sorted.back().x;
    return d;
}

// Sorted with std::sort as they always were, so that equal sizes of different weights are
// summed in the same order. `weights` empty: every weight 1 (a sample too large for
// ascendingOrder).
void fillWeighted(SizeDistribution& result, std::span<const double> sizes,
    std::span<const double> weights, const GeometricClassLayout& classes)
{
    result.geometricClasses = countGeometricClasses(sizes, weights, classes);
    PowerSums sums;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long double x = sizes[i], w = weights.empty() ? 1.0 : weights[i];
        sums.w += w;
        sums.wx += w * x;
        sums.wx2 += w * x * x;
        sums.wx3 += w * x * x * x;
        sums.wx4 += w * x * x * x * x;
    }
    std::vector<WeightedSize> sorted(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sorted[i] = {sizes[i], weights.empty() ? 1.0 : weights[i]};
    std::sort(sorted.begin(), sorted.end(),
        [](const WeightedSize& a, const WeightedSize& b) { return a.x < b.x; });
    const DValues q0 = nearestRanks(sorted, [](const WeightedSize& s) { return (long double)s.w; });
    fillStatistics(result, sums, q0, [&] {
        return nearestRanks(sorted, [](const WeightedSize& s) {
            const long double x = s.x;
            return s.w * x * x * x;
        });
    });
}

// With every weight 1 (no edge correction), the common case.

// The sizes in ascending order, read through their positions in the sample.
struct AscendingSizes {
    std::span<const double> sizes;
    std::vector<std::uint32_t> order;

    std::size_t size() const { return order.size(); }
    double operator[](std::size_t i) const { return sizes[order[i]]; }
};

// nearestRanks with every amount 1, without the sums: the cumulative amount of the first i
// sizes is i, exactly, so Dp is the i-th size for the smallest i with 100 i >= p n.
DValues unitNearestRanks(const AscendingSizes& ascending)
{
    DValues d {};
    const std::uint64_t n = ascending.size();
    for (std::size_t p = 0; p < percents.size(); ++p) {
        const auto percent = std::uint64_t(percents[p]);
        d[p] = ascending[(percent * n + 99) / 100 - 1];
    }
    return d;
}

// What one walk up the ascending sizes finds with every weight 1: each size's place among the
// class edges (GeometricClassTally), by its position in the sample, and the running sums of
// x^3 that the volume-based D-values search: the total, and the sum of the first
// k * checkpointStride cubes for each k, so that each D-value re-sums one stride of cubes
// only.
struct AscendingWalk {
    static constexpr std::size_t checkpointStride = 64;
    std::vector<std::uint32_t> places;
    std::vector<long double> checkpoints;
    long double totalVolume = 0;
};

long double cubeOf(double size)
{
    const long double x = size;
    return x * x * x;
}

// The walk, and the sums of x and x^2 in the sample's order, which go along with it: each is a
// chain of long double additions whose latency bounds its loop, and chains in one loop overlap.
// The sums stay in the x87 registers, as long as the loop has no more than these.
AscendingWalk walkAscending(
    const AscendingSizes& ascending, const std::vector<double>& edges, PowerSums& sums)
{
    static_assert(maxGeometricClasses + 1 <= UINT32_MAX);
    constexpr std::size_t stride = AscendingWalk::checkpointStride;
    const std::size_t n = ascending.size();
    AscendingWalk walk;
    walk.places.resize(n);
    walk.checkpoints.resize((n + stride - 1) / stride);
    long double total = 0, sumX = 0, sumX2 = 0; // locals, in registers
    std::size_t place = 0;
    for (std::size_t k = 0; k < walk.checkpoints.size(); ++k) {
        walk.checkpoints[k] = total;
        const std::size_t end = std::min(n, (k + 1) * stride);
        for (std::size_t i = k * stride; i < end; ++i) {
            const double size = ascending[i];
            total += cubeOf(size);
            while (place < edges.size() && !(size < edges[place]))
                ++place;
            walk.places[ascending.order[i]] = std::uint32_t(place);

            const long double x = ascending.sizes[i];
            sumX += x;
            sumX2 += x * x;
        }
    }
    walk.totalVolume = total;
    sums.wx = sumX;
    sums.wx2 = sumX2;
    return walk;
}

// nearestRanks over the cubes of the ascending sizes with every weight 1, from the walk's
// running sums: the same sums, added in the same order, so the same D-values.
DValues unitVolumeNearestRanks(const AscendingSizes& ascending, const AscendingWalk& walk)
{
    DValues d {};
    for (std::size_t p = 0; p < percents.size(); ++p) {
        const long double reach = percents[p] * walk.totalVolume;
        const auto reached = [&](long double cumulative) { return 100 * cumulative >= reach; };
        // The stride where the running sum first reaches `reach` begins at the checkpoint
        // before the first that has.
        const auto first = std::partition_point(walk.checkpoints.begin(), walk.checkpoints.end(),
            [&](long double c) { return !reached(c); });
        const auto checkpoint
            = std::size_t(std::max<std::ptrdiff_t>(first - walk.checkpoints.begin(), 1) - 1);
        long double cumulative = walk.checkpoints[checkpoint];
        std::size_t i = checkpoint * AscendingWalk::checkpointStride;
        for (; i < ascending.size(); ++i) {
            cumulative += cubeOf(ascending[i]);
            if (reached(cumulative))
                break;
        }
        // Past the end only when rounding left the last sum short of the total.
        d[p] = ascending[std::min(i, ascending.size() - 1)];
    }
    return d;
}

// Every weight 1 (no edge correction), the common case, in one sort: the ascending sizes give
// the D-values and each size's class; the walk up them and one pass in the sample's order sum
// the powers and the class volumes. Every long double sum is added in the order it always was (the
// power sums and class volumes in the sample's, the D-values' in ascending size), so the results
// are the same to the bit whatever the sort does with equal sizes.
void fillUnweighted(
    SizeDistribution& result, std::span<const double> sizes, const GeometricClassLayout& classes)
{
    const AscendingSizes ascending {sizes, ascendingOrder(sizes)};
    GeometricClassTally tally(geometricClassEdges(classes, ascending[sizes.size() - 1]));

    // The same products as with a weight of 1 (1 * x * x * x is x * x * x, to the bit).
    PowerSums sums;
    sums.w = (long double)sizes.size(); // the sum of as many ones, exactly
    const AscendingWalk walk = walkAscending(ascending, tally.edges(), sums);
    long double sumX3 = 0, sumX4 = 0; // locals, in registers
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long double x = sizes[i], x3 = x * x * x;
        sumX3 += x3;
        sumX4 += x3 * x;
        tally.add(walk.places[i], x3);
    }
    sums.wx3 = sumX3;
    sums.wx4 = sumX4;
    result.geometricClasses = tally.counts(sums.wx3);

    fillStatistics(result, sums, unitNearestRanks(ascending),
        [&] { return unitVolumeNearestRanks(ascending, walk); });
}

} // namespace

SizeDistribution sizeDistribution(std::span<const double> sizes, std::span<const double> weights,
    const GeometricClassLayout& classes)
{
    SizeDistribution result;
    result.count = std::int64_t(sizes.size());
    if (sizes.empty())
        result.geometricClasses = countGeometricClasses(sizes, weights, classes);
    else if (weights.empty() && sizes.size() <= maxOrderedSizes)
        fillUnweighted(result, sizes, classes);
    else
        fillWeighted(result, sizes, weights, classes);
    return result;
}

double edgeCorrectionWeight(std::int64_t windowWidth, std::int64_t windowHeight,
    std::int64_t boxWidth, std::int64_t boxHeight)
{
    if (boxWidth <= 0 || boxHeight <= 0 || boxWidth >= windowWidth || boxHeight >= windowHeight)
        throw std::invalid_argument("the edge correction needs a particle box smaller than the "
                                    "window in both directions");
    return double(windowWidth) * double(windowHeight)
        / (double(windowWidth - boxWidth) * double(windowHeight - boxHeight));
}

std::optional<std::string_view> sampleSizeNote(std::int64_t measuredCount)
{
    if (measuredCount < reliableD90ParticleCount)
        return sampleSizeNoteText;
    return std::nullopt;
}

} // namespace qel
