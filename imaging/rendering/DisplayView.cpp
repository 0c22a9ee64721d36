/*
 * Renders a picture and its drawings into a 32-bit image: fitted, zoomed or at image resolution.
 * Each way builds one AxisMap per axis that tells which image pixel a target pixel samples, and
 * passes the same maps and offset to the picture and to the drawings, which keeps the two aligned.
 * The drawings must come after the picture, or it would cover them. A failed allocation gives a
 * null image, not an exception, from the checks made here.
 */
#include "imaging/rendering/DisplayView.h"

#include "imaging/rendering/DisplayGeometry.h"

#include <algorithm>

namespace qel {

namespace {

// One pass per view row, reading only the sampled image pixels; rows that sample the same
// image row (an enlarged view) are copied from the row before.
template <typename PixelOf>
void sampleRows(const QImage& picture, const AxisMap& xs, const AxisMap& ys, QImage& target,
    QPoint at, PixelOf pixelOf)
{
    const int width = xs.destinationLength();
    const int* sourceColumn = xs.sourceOf.data();
    // Fetched once, before the loop: bits() may detach a shared image and move its pixels, and
    // previousLine has to stay valid from row to row.
    uchar* const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    // No image row is -1, so the first view row is always sampled and previousLine is set before
    // anything is copied from it.
    int previousRow = -1;
    const QRgb* previousLine = nullptr;
    for (int y = 0; y < ys.destinationLength(); ++y) {
        // The row offset is in bytes, but at.x() is added after the cast and so counts whole
        // pixels. Nothing is clipped here: the maps, shifted by at, must fit inside target.
        auto* line = reinterpret_cast<QRgb*>(bits + (at.y() + y) * bytesPerLine) + at.x();
        const int sourceRow = ys.sourceOf[std::size_t(y)];
        if (sourceRow == previousRow) {
            std::copy_n(previousLine, width, line);
            continue;
        }
        const uchar* source = picture.constScanLine(sourceRow);
        for (int x = 0; x < width; ++x)
            line[x] = pixelOf(source, sourceColumn[x]);
        previousRow = sourceRow;
        previousLine = line;
    }
}

void paintPicture(
    const QImage& picture, const AxisMap& xs, const AxisMap& ys, QImage& target, QPoint at)
{
    switch (picture.format()) {
    case QImage::Format_Indexed8: {
        // This list must outlive the sampling, since the lambda holds only a raw pointer into it.
        const QList<QRgb> table = picture.colorTable();
        const QRgb* colours = table.constData();
        sampleRows(picture, xs, ys, target, at,
            [colours](const uchar* row, int x) { return colours[row[x]]; });
        break;
    }
    case QImage::Format_MonoLSB: {
        const QList<QRgb> table = picture.colorTable();
        const QRgb* colours = table.constData();
        // The lowest bit is the leftmost pixel: x = 10 reads byte 10 >> 3 = 1 and bit 10 & 7 = 2.
        sampleRows(picture, xs, ys, target, at,
            [colours](const uchar* row, int x) { return colours[(row[x >> 3] >> (x & 7)) & 1]; });
        break;
    }
    case QImage::Format_RGB888:
        sampleRows(picture, xs, ys, target, at, [](const uchar* row, int x) {
            const uchar* pixel = row + 3 * x;
            return qRgb(pixel[0], pixel[1], pixel[2]);
        });
        break;
    case QImage::Format_RGBX8888:
        sampleRows(picture, xs, ys, target, at, [](const uchar* row, int x) {
            // The fourth byte is skipped, and qRgb makes the pixel opaque.
            const uchar* pixel = row + 4 * x;
            return qRgb(pixel[0], pixel[1], pixel[2]);
        });
        break;
    default:
        break; // pictureOf makes no other format
    }
}

void paintFitted(
    const QImage& picture, const DisplayDrawings& drawings, QImage& target, const QRect& area)
{
    const AxisMap xs = AxisMap::between(picture.width(), area.width());
    const AxisMap ys = AxisMap::between(picture.height(), area.height());
    paintPicture(picture, xs, ys, target, area.topLeft());
    drawings.paint(xs, ys, target, area.topLeft());
}

} // namespace

QImage renderView(
    const QImage& picture, const DisplayDrawings& drawings, QSize viewSize, QRgb background)
{
    if (viewSize.isEmpty())
        return {};
    QImage view(viewSize, QImage::Format_RGB32);
    if (view.isNull())
        return {};
    view.fill(background);
    const QRect area = fittedRect(picture.size(), viewSize);
    if (!area.isEmpty())
        paintFitted(picture, drawings, view, area);
    return view;
}

QImage renderZoomed(const QImage& picture, const DisplayDrawings& drawings, const ViewZoom& zoom,
    QSize viewSize, QRgb background)
{
    return renderZoomed(
        picture, drawings, QPointF(zoom.scale, zoom.scale), zoom.origin, viewSize, background);
}

QImage renderZoomed(const QImage& picture, const DisplayDrawings& drawings, QPointF scale,
    QPointF origin, QSize viewSize, QRgb background)
{
    if (viewSize.isEmpty())
        return {};
    QImage view(viewSize, QImage::Format_RGB32);
    if (view.isNull())
        return {};
    view.fill(background);
    if (picture.isNull())
        return view;
    // The axes are solved separately. With scale 2, origin 10, a picture 5 pixels wide and a view
    // of 100, the map covers view pixels 10 to 19 and samples image pixels 0 to 4, each twice.
    const ZoomedAxis xs = zoomedAxis(scale.x(), origin.x(), picture.width(), viewSize.width());
    const ZoomedAxis ys = zoomedAxis(scale.y(), origin.y(), picture.height(), viewSize.height());
    // An image panned wholly out of the view still gives a valid picture of plain background, not
    // a null one.
    if (xs.map.destinationLength() == 0 || ys.map.destinationLength() == 0)
        return view;
    const QPoint at(xs.viewBegin, ys.viewBegin);
    paintPicture(picture, xs.map, ys.map, view, at);
    drawings.paint(xs.map, ys.map, view, at);
    return view;
}

QImage composeAtImageResolution(const QImage& picture, const DisplayDrawings& drawings)
{
    if (picture.isNull())
        return {};
    QImage composed(picture.size(), QImage::Format_RGB32);
    if (composed.isNull())
        return {};
    // A new QImage has undefined contents; no background fill comes first because the picture is
    // painted over the whole rectangle.
    paintFitted(picture, drawings, composed, composed.rect());
    return composed;
}

} // namespace qel
