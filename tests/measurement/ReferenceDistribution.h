#pragma once

// The size distribution as it was first written: the sizes sorted with std::sort, each
// D-value found by summing up the sorted amounts, the geometric classes found by a binary
// search per size. The tuned distribution must give exactly the same doubles, bit for bit, so
// the two are compared with ==, not within a tolerance.

#include "measurement/GeometricClasses.h"
#include "measurement/SizeDistribution.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace qel::test::reference {

inline GeometricClassCounts countGeometricClasses(std::span<const double> sizes,
    std::span<const double> weights, const GeometricClassLayout& layout)
{
    std::optional<double> largest;
    if (!sizes.empty())
        largest = *std::max_element(sizes.begin(), sizes.end());
    const std::vector<double> edges = geometricClassEdges(layout, largest);

    GeometricClassCounts counts;
    const std::size_t classCount = edges.empty() ? 0 : edges.size() - 1;
    std::vector<long double> volume(classCount, 0);
    counts.classes.resize(classCount);
    long double totalVolume = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long double x = sizes[i];
        const long double v = x * x * x * (weights.empty() ? 1.0L : weights[i]);
        totalVolume += v;
        const auto above = std::upper_bound(edges.begin(), edges.end(), sizes[i]);
        if (above == edges.begin()) {
            ++counts.belowFirstEdge;
        } else if (above == edges.end()) {
            ++counts.aboveLastEdge;
        } else {
            const auto k = std::size_t(above - edges.begin()) - 1;
            ++counts.classes[k].count;
            volume[k] += v;
        }
    }
    for (std::size_t k = 0; k < classCount; ++k) {
        counts.classes[k].lower = edges[k];
        counts.classes[k].upper = edges[k + 1];
        if (totalVolume > 0)
            counts.classes[k].volumeShare = double(volume[k] / totalVolume);
    }
    return counts;
}

struct WeightedSize {
    double x = 0;
    double w = 1;
};

// The nearest-rank D10, D50 and D90 for the cumulative amounts amount(j) summed in order.
template <typename Amount>
std::array<double, 3> nearestRanks(const std::vector<WeightedSize>& sorted, Amount amount)
{
    constexpr std::array<long double, 3> percents = {10, 50, 90};
    long double total = 0;
    for (const WeightedSize& s : sorted)
        total += amount(s);
    std::array<double, 3> d {};
    std::size_t p = 0;
    long double cumulative = 0;
    for (const WeightedSize& s : sorted) {
        cumulative += amount(s);
        while (p < percents.size() && 100 * cumulative >= percents[p] * total)
            d[p++] = s.x;
        if (p == percents.size())
            break;
    }
    while (p < percents.size())
        d[p++] = sorted.back().x;
    return d;
}

inline std::optional<double> ratio(long double numerator, long double denominator)
{
    if (denominator == 0)
        return std::nullopt;
    return double(numerator / denominator);
}

inline std::optional<double> spanOf(const std::array<double, 3>& d)
{
    return ratio((long double)d[2] - d[0], d[1]);
}

inline SizeDistribution sizeDistribution(std::span<const double> sizes,
    std::span<const double> weights, const GeometricClassLayout& classes)
{
    SizeDistribution result;
    result.count = std::int64_t(sizes.size());
    result.geometricClasses = reference::countGeometricClasses(sizes, weights, classes);
    if (sizes.empty())
        return result;

    long double sumW = 0, sumWx = 0, sumWx2 = 0, sumWx3 = 0, sumWx4 = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long double x = sizes[i], w = weights.empty() ? 1.0 : weights[i];
        sumW += w;
        sumWx += w * x;
        sumWx2 += w * x * x;
        sumWx3 += w * x * x * x;
        sumWx4 += w * x * x * x * x;
    }
    // Every weight 1 is a weight like another here: equal sizes are then equal doubles, so
    // the order std::sort leaves them in does not matter.
    std::vector<WeightedSize> sorted(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sorted[i] = {sizes[i], weights.empty() ? 1.0 : weights[i]};
    std::sort(sorted.begin(), sorted.end(),
        [](const WeightedSize& a, const WeightedSize& b) { return a.x < b.x; });

    const auto q0 = nearestRanks(sorted, [](const WeightedSize& s) { return (long double)s.w; });
    result.number = {q0[0], q0[1], q0[2], ratio(sumWx, sumW), spanOf(q0)};
    if (sumWx3 > 0) {
        const auto q3 = nearestRanks(sorted, [](const WeightedSize& s) {
            const long double x = s.x;
            return s.w * x * x * x;
        });
        result.volume
            = {q3[0], q3[1], q3[2], ratio(sumWx4, sumWx3), ratio(sumWx3, sumWx2), spanOf(q3)};
    }
    return result;
}

} // namespace qel::test::reference
