#include "measurement/AreaClasses.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

std::optional<std::int32_t> classBoundary(
    std::int64_t k, std::int32_t divisions, std::int32_t minimumArea, std::int32_t maximumArea)
{
    std::int32_t range = 0;
    std::int32_t product = 0;
    if (__builtin_sub_overflow(maximumArea, minimumArea, &range)
        || __builtin_mul_overflow(range, k, &product))
        return std::nullopt;
    // nearbyint rounds in the default mode, to nearest with an exact half to the even one.
    const double sum = std::nearbyint(double(product) / double(divisions) + double(minimumArea));
    if (!(sum >= double(std::numeric_limits<std::int32_t>::min())
            && sum <= double(std::numeric_limits<std::int32_t>::max())))
        return std::nullopt;
    return std::int32_t(sum);
}

std::vector<std::int32_t> classBoundaries(
    std::int32_t divisions, std::int32_t minimumArea, std::int32_t maximumArea)
{
    std::vector<std::int32_t> boundaries(std::size_t(divisions) + 1, 0);
    for (std::int64_t k = 0; k <= divisions; ++k) {
        const auto boundary = classBoundary(k, divisions, minimumArea, maximumArea);
        if (!boundary && k > 0)
            break; // the product only grows: the rest stay 0 as well
        if (boundary)
            boundaries[std::size_t(k)] = *boundary;
    }
    return boundaries;
}

std::vector<std::int32_t> countByClass(
    std::span<const std::int32_t> boundaries, std::span<const double> areas)
{
    const std::size_t classes = boundaries.empty() ? 0 : boundaries.size() - 1;
    std::vector<std::int32_t> counts(classes, 0);

    // Within a run of non-decreasing boundaries the classes do not overlap, so an area falls in
    // at most one of them: the one whose lower boundary is the last one not above the area.
    // A class that spans a descent (B(k) > B(k+1)) holds nothing. The runs themselves may
    // overlap one another, so each run is searched on its own.
    std::size_t begin = 0;
    while (begin < classes) {
        std::size_t end = begin + 1; // the run is boundaries[begin .. end]
        while (end < boundaries.size() && boundaries[end - 1] <= boundaries[end])
            ++end;
        --end;
        const auto first = boundaries.begin() + std::ptrdiff_t(begin);
        const auto last = boundaries.begin() + std::ptrdiff_t(end) + 1;
        if (*first < *(last - 1)) { // a run of equal boundaries has only empty classes
            for (const double area : areas) {
                if (std::isnan(area))
                    continue;
                const auto above = std::upper_bound(first, last, area,
                    [](double a, std::int32_t boundary) { return a < double(boundary); });
                if (above == first || above == last)
                    continue; // below B(begin), or not below B(end)
                ++counts[std::size_t(above - boundaries.begin()) - 1];
            }
        }
        begin = end + 1; // class `end` spans a descent (or is past the last): it is empty
    }
    return counts;
}

} // namespace qel
