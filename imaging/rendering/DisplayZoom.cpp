#include "imaging/rendering/DisplayZoom.h"

#include "imaging/rendering/DisplayGeometry.h"

#include <algorithm>
#include <cmath>

namespace qel {

double ViewZoom::smallestScale(QSize image, QSize view)
{
    const double fittedScale = fitted(image, view).scale;
    return std::min(fittedScale, 1.0) / 8;
}

ViewZoom ViewZoom::fitted(QSize image, QSize view)
{
    const QRect area = fittedRect(image, view);
    if (area.isEmpty())
        return {};
    return {double(area.width()) / image.width(), QPointF(area.topLeft())};
}

ViewZoom ViewZoom::zoomedAbout(QPointF viewPosition, double factor, QSize image, QSize view) const
{
    const double newScale
        = std::clamp(scale * factor, smallestScale(image, view), std::max(largestScale, scale));
    return atScaleAbout(viewPosition, newScale);
}

ViewZoom ViewZoom::atScaleAbout(QPointF viewPosition, double newScale) const
{
    const QPointF fixedPoint = imagePointAt(viewPosition);
    return {newScale, viewPosition - fixedPoint * newScale};
}

ZoomedAxis zoomedAxis(double scale, double origin, int imageLength, int viewLength)
{
    if (!(scale > 0) || imageLength <= 0 || viewLength <= 0)
        return {};
    // A quotient that is a whole number in exact arithmetic may come out a hair below it in
    // floating point; the tolerance gives it the pixel it belongs to, as the exact integer rule
    // of the region editor (FittedAxis) does.
    const auto sampleOf
        = [&](int view) { return std::floor((view + 0.5 - origin) / scale + 1e-9); };
    // The first and last view pixels whose centres lie on the image, then checked against the
    // sampling itself, since the division rounds.
    double first = std::ceil(origin + 0 * scale - 0.5);
    double last = std::ceil(origin + imageLength * scale - 0.5) - 1;
    first = std::max(first, 0.0);
    last = std::min(last, double(viewLength - 1));
    while (first <= last && sampleOf(int(first)) < 0)
        ++first;
    while (first <= last && sampleOf(int(last)) > imageLength - 1)
        --last;
    if (first > last)
        return {};
    ZoomedAxis axis;
    axis.viewBegin = int(first);
    const int length = int(last - first) + 1;
    const int firstSource = int(sampleOf(axis.viewBegin));
    const int lastSource = int(sampleOf(int(last)));
    AxisMap& map = axis.map;
    map.firstSource = firstSource;
    map.sourceOf.resize(std::size_t(length));
    map.firstDestination.resize(std::size_t(lastSource - firstSource) + 2);
    int source = firstSource;
    for (int dest = 0; dest < length; ++dest) {
        const int sampled
            = std::clamp(int(sampleOf(axis.viewBegin + dest)), firstSource, lastSource);
        map.sourceOf[std::size_t(dest)] = sampled;
        while (source <= sampled)
            map.firstDestination[std::size_t(source++ - firstSource)] = dest;
    }
    while (source <= lastSource + 1)
        map.firstDestination[std::size_t(source++ - firstSource)] = length;
    return axis;
}

} // namespace qel
