#include "measurement/SizeDistribution.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qel {

namespace {

struct WeightedSize {
    double x = 0;
    double w = 1;
};

// An unweighted sample is sorted as bare sizes, half the bytes to move.
double sizeOf(const WeightedSize& s)
{
    return s.x;
}
double sizeOf(double x)
{
    return x;
}
double weightOf(const WeightedSize& s)
{
    return s.w;
}
double weightOf(double)
{
    return 1;
}

constexpr std::array<long double, 3> percents = {10, 50, 90};

// The nearest-rank D10, D50 and D90 for the cumulative amounts amount(j) summed in order.
template <typename Sample, typename Amount>
std::array<double, 3> nearestRanks(const std::vector<Sample>& sorted, Amount amount)
{
    long double total = 0;
    for (const Sample& s : sorted)
        total += amount(s);
    std::array<double, 3> d {};
    std::size_t p = 0;
    long double cumulative = 0;
    for (const Sample& s : sorted) {
        cumulative += amount(s);
        while (p < percents.size() && 100 * cumulative >= percents[p] * total)
            d[p++] = sizeOf(s);
        if (p == percents.size())
            break;
    }
    while (p < percents.size()) // only when rounding left the last sum short of the total
        d[p++] = sizeOf(sorted.back());
    return d;
}

std::optional<double> ratio(long double numerator, long double denominator)
{
    if (denominator == 0)
        return std::nullopt;
    return double(numerator / denominator);
}

std::optional<double> spanOf(double d10, double d50, double d90)
{
    return ratio((long double)d90 - d10, d50);
}

// The weighted power sums of the sizes, in the sample's own order.
struct PowerSums {
    long double w = 0, wx = 0, wx2 = 0, wx3 = 0, wx4 = 0;
};

// The D-values and means of `sorted`, the sample in ascending size.
template <typename Sample>
void fillStatistics(
    SizeDistribution& result, const std::vector<Sample>& sorted, const PowerSums& sums)
{
    const auto [sumW, sumWx, sumWx2, sumWx3, sumWx4] = sums;
    const auto q0 = nearestRanks(sorted, [](const Sample& s) { return (long double)weightOf(s); });
    result.number = {q0[0], q0[1], q0[2], ratio(sumWx, sumW), spanOf(q0[0], q0[1], q0[2])};
    if (sumWx3 > 0) {
        const auto q3 = nearestRanks(sorted, [](const Sample& s) {
            const long double x = sizeOf(s);
            return weightOf(s) * x * x * x;
        });
        result.volume = {q3[0], q3[1], q3[2], ratio(sumWx4, sumWx3), ratio(sumWx3, sumWx2),
            spanOf(q3[0], q3[1], q3[2])};
    }
}

} // namespace

SizeDistribution sizeDistribution(std::span<const double> sizes, std::span<const double> weights,
    const GeometricClassLayout& classes)
{
    SizeDistribution result;
    result.count = std::int64_t(sizes.size());
    result.geometricClasses = countGeometricClasses(sizes, weights, classes);
    if (sizes.empty())
        return result;

    PowerSums sums;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long double x = sizes[i], w = weights.empty() ? 1.0 : weights[i];
        sums.w += w;
        sums.wx += w * x;
        sums.wx2 += w * x * x;
        sums.wx3 += w * x * x * x;
        sums.wx4 += w * x * x * x * x;
    }
    if (weights.empty()) {
        std::vector<double> sorted(sizes.begin(), sizes.end());
        std::sort(sorted.begin(), sorted.end());
        fillStatistics(result, sorted, sums);
    } else {
        std::vector<WeightedSize> sorted(sizes.size());
        for (std::size_t i = 0; i < sizes.size(); ++i)
            sorted[i] = {sizes[i], weights[i]};
        std::sort(sorted.begin(), sorted.end(),
            [](const WeightedSize& a, const WeightedSize& b) { return a.x < b.x; });
        fillStatistics(result, sorted, sums);
    }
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
