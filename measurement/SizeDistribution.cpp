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

constexpr std::array<long double, 3> percents = {10, 50, 90};

// The nearest-rank D10, D50 and D90 for the cumulative amounts amount(j) summed in order.
template <typename Amount>
std::array<double, 3> nearestRanks(const std::vector<WeightedSize>& sorted, Amount amount)
{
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
    while (p < percents.size()) // only when rounding left the last sum short of the total
        d[p++] = sorted.back().x;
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

} // namespace

SizeDistribution sizeDistribution(std::span<const double> sizes, std::span<const double> weights,
    const GeometricClassSpec& classes)
{
    SizeDistribution result;
    result.count = std::int64_t(sizes.size());
    result.geometricClasses = countGeometricClasses(sizes, weights, classes);
    if (sizes.empty())
        return result;

    std::vector<WeightedSize> sorted(sizes.size());
    long double sumW = 0, sumWx = 0, sumWx2 = 0, sumWx3 = 0, sumWx4 = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sorted[i] = {sizes[i], weights.empty() ? 1.0 : weights[i]};
        const long double x = sizes[i], w = sorted[i].w;
        sumW += w;
        sumWx += w * x;
        sumWx2 += w * x * x;
        sumWx3 += w * x * x * x;
        sumWx4 += w * x * x * x * x;
    }
    std::sort(sorted.begin(), sorted.end(),
        [](const WeightedSize& a, const WeightedSize& b) { return a.x < b.x; });

    const auto q0 = nearestRanks(sorted, [](const WeightedSize& s) { return (long double)s.w; });
    result.number = {q0[0], q0[1], q0[2], ratio(sumWx, sumW), spanOf(q0[0], q0[1], q0[2])};
    if (sumWx3 > 0) {
        const auto q3 = nearestRanks(sorted, [](const WeightedSize& s) {
            const long double x = s.x;
            return s.w * x * x * x;
        });
        result.volume = {q3[0], q3[1], q3[2], ratio(sumWx4, sumWx3), ratio(sumWx3, sumWx2),
            spanOf(q3[0], q3[1], q3[2])};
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
