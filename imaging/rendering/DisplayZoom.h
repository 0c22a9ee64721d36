#pragma once

#include "imaging/rendering/DisplayGeometry.h"

#include <QPointF>
#include <QRect>
#include <QSize>

namespace qel {

// A view of an image at any magnification: scale view pixels per image pixel, the image's
// top-left corner (the outer edge of pixel (0, 0)) at view position origin. Image point p shows
// at view position origin + p * scale, so view position v shows image point (v - origin) / scale,
// whose pixel is its floor. All in device pixels.
struct ViewZoom {
    double scale = 1;
    QPointF origin;

    // The magnifications a zoom may reach: from an eighth of the fitted view (or of one image
    // pixel per view pixel, whichever is smaller) up to 64 view pixels per image pixel.
    static constexpr double largestScale = 64;
    static double smallestScale(QSize image, QSize view);

    // The fitted view (fittedRect) as a zoom.
    static ViewZoom fitted(QSize image, QSize view);

    QPointF imagePointAt(QPointF viewPosition) const { return (viewPosition - origin) / scale; }
    QPointF viewPositionOf(QPointF imagePoint) const { return origin + imagePoint * scale; }

    // The same view magnified by factor (clamped to the reachable scales) with the image point
    // under viewPosition kept there.
    ViewZoom zoomedAbout(QPointF viewPosition, double factor, QSize image, QSize view) const;
    // This scale, with the image point under viewPosition kept there.
    ViewZoom atScaleAbout(QPointF viewPosition, double newScale) const;
    // Moved by delta view pixels, as a drag of the image.
    ViewZoom pannedBy(QPointF delta) const { return {scale, origin + delta}; }
};

// One axis of a zoomed view: view pixels viewBegin .. viewBegin + map.destinationLength() - 1
// are those whose centre lies on the image; view pixel v shows image pixel
// floor((v + 0.5 - origin) / scale). The map covers the image pixels they show (firstSource
// onwards). An empty map (no destination) when no view pixel's centre lies on the image.
struct ZoomedAxis {
    AxisMap map;
    int viewBegin = 0;
};
ZoomedAxis zoomedAxis(double scale, double origin, int imageLength, int viewLength);

} // namespace qel
