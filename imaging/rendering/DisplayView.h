#pragma once

#include "imaging/rendering/DisplayDrawings.h"
#include "imaging/rendering/DisplayZoom.h"

#include <QImage>
#include <QRect>
#include <QSize>

namespace qel {

// The picture with its drawings, fitted into a view of viewSize pixels (fittedRect): image
// pixels sampled nearest-neighbour, the rest of the view in the background colour.
// Format_RGB32; null when viewSize is empty or memory runs out.
QImage renderView(
    const QImage& picture, const DisplayDrawings& drawings, QSize viewSize, QRgb background);

// The picture with its drawings as a zoomed view of viewSize pixels shows them (ViewZoom):
// each view pixel whose centre lies on the image shows the image pixel there (zoomedAxis), the
// rest the background. Only the pixels shown are sampled, so the cost follows viewSize, not
// the picture's size. Format_RGB32; null when viewSize is empty or memory runs out.
QImage renderZoomed(const QImage& picture, const DisplayDrawings& drawings, const ViewZoom& zoom,
    QSize viewSize, QRgb background);
// The same with a scale and an origin of its own on each axis (a view whose sides are rounded
// to whole view pixels apart, as the region editor's).
QImage renderZoomed(const QImage& picture, const DisplayDrawings& drawings, QPointF scale,
    QPointF origin, QSize viewSize, QRgb background);

// The picture with its drawings at image resolution, one view pixel per image pixel.
// Format_RGB32; null for an empty picture or when memory runs out.
QImage composeAtImageResolution(const QImage& picture, const DisplayDrawings& drawings);

} // namespace qel
