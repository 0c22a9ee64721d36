#include "imaging/rendering/DisplayGeometry.h"

#include <algorithm>
#include <cstdint>

namespace qel {

QRect fittedRect(QSize image, QSize area)
{
    if (image.isEmpty() || area.isEmpty())
        return {};
    const std::int64_t w = image.width();
    const std::int64_t h = image.height();
    const std::int64_t areaW = area.width();
    const std::int64_t areaH = area.height();
    // Integer arithmetic with rounding to nearest, so that the fit is exact and the same on
    // every machine: the limiting side takes the whole area, the other side its proportion.
    std::int64_t fitW = areaW;
    std::int64_t fitH = areaH;
    if (areaW * h <= areaH * w)
        fitH = std::clamp<std::int64_t>((2 * h * areaW + w) / (2 * w), 1, areaH);
    else
        fitW = std::clamp<std::int64_t>((2 * w * areaH + h) / (2 * h), 1, areaW);
    return QRect(int((areaW - fitW) / 2), int((areaH - fitH) / 2), int(fitW), int(fitH));
}

AxisMap AxisMap::between(int sourceLength, int destinationLength, int firstSource)
{
    AxisMap map;
    map.firstSource = firstSource;
    map.sourceOf.resize(std::size_t(destinationLength));
    map.firstDestination.resize(std::size_t(sourceLength) + 1);
    const std::int64_t s = sourceLength;
    const std::int64_t d = destinationLength;
    int source = 0;
    for (int dest = 0; dest < destinationLength; ++dest) {
        const int sampled = int(((2 * std::int64_t(dest) + 1) * s) / (2 * d));
        map.sourceOf[std::size_t(dest)] = firstSource + sampled;
        while (source <= sampled)
            map.firstDestination[std::size_t(source++)] = dest;
    }
    while (source <= sourceLength)
        map.firstDestination[std::size_t(source++)] = destinationLength;
    return map;
}

AxisMap::Range AxisMap::drawnRange(int first, int last) const
{
    const int length = sourceLength();
    first -= firstSource;
    last -= firstSource;
    first = std::max(first, 0);
    last = std::min(last, length - 1);
    if (first > last)
        return {};
    const int begin = firstDestination[std::size_t(first)];
    const int end = firstDestination[std::size_t(last) + 1];
    if (begin < end)
        return {begin, end};
    // Skipped by the sampling: the view pixel that holds the centre of first..last.
    const std::int64_t centreTwice = std::int64_t(first) + last + 1; // twice the centre
    const int dest = int(std::min<std::int64_t>(
        centreTwice * destinationLength() / (2 * std::int64_t(length)), destinationLength() - 1));
    return {dest, dest + 1};
}

} // namespace qel
