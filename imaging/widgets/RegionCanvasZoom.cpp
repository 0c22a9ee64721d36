// The region editor's zoom and pan: the fitted picture scaled about a point and moved, kept as
// an ImageFit with whole widget pixels, so the pointer and the outline use the one rule.
#include "imaging/widgets/RegionCanvas.h"

#include "imaging/rendering/ZoomControls.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

constexpr double largestScale = 64;

// The axis at scale, with the image point under widget position `at` (pixel centre) kept there.
FittedAxis scaledAxis(const FittedAxis& axis, double scale, int at)
{
    // At least one widget pixel stays, because the next zoom divides by shownSize and an axis of
    // size 0 counts as empty. An axis of 3 image pixels at scale 0.125 would otherwise round to 0.
    const int shown = std::max(1, int(std::lround(axis.imageSize * scale)));
    const double centre = at + 0.5;
    const double imagePoint = (centre - axis.offset) * axis.imageSize / axis.shownSize;
    // Works from the rounded size, not from scale, so the offset fits the picture as drawn. With
    // imageSize 100, offset 10, shownSize 200, scale 3 and at 60, the image point is 25.25, shown
    // is 300 and the offset is 60.5 - 75.75, rounded to -15.
    const int offset = int(std::lround(centre - imagePoint * shown / axis.imageSize));
    return {axis.imageSize, offset, shown};
}

} // namespace

void RegionCanvas::setZoomed(const ImageFit& zoomed)
{
    m_zoomed = zoomed;
    // The cached rendering depends on the fit as well as the widget size, so it must go even
    // though the widget was not resized.
    m_shown = QImage();
    update();
}

void RegionCanvas::zoomBy(double factor, std::optional<QPoint> at)
{
    if (!hasPicture() || width() <= 0 || height() <= 0)
        return;
    const ImageFit now = fit();
    // An empty axis would put a zero divisor into the scales below.
    if (now.isEmpty())
        return;
    const QPoint about = at.value_or(QPoint(width() / 2, height() / 2));
    const ImageFit fitted = ImageFit::of(m_picture.width(), m_picture.height(), width(), height());
    const double fittedScale = double(fitted.x.shownSize) / fitted.x.imageSize;
    // An image fitted at 0.25 can shrink to 0.03125; one fitted at 8 can shrink to 0.125, since
    // the fitted scale counts as at most 1.
    const double smallest = std::min(fittedScale, 1.0) / 8;
    const double scale
        = std::clamp(double(now.x.shownSize) / now.x.imageSize * factor, smallest, largestScale);
    // Both axes take the scale derived from x, so rounding differences between them do not build
    // up over repeated zooms.
    setZoomed({scaledAxis(now.x, scale, about.x()), scaledAxis(now.y, scale, about.y())});
}

void RegionCanvas::fitToWidget()
{
    // Emptying m_zoomed, rather than storing the fitted sizes in it, is what makes isFitted() true
    // again.
    m_zoomed.reset();
    m_shown = QImage();
    update();
}

void RegionCanvas::showActualPixels()
{
    if (!hasPicture())
        return;
    const ImageFit now = fit();
    // The inverse of the present scale, so that zoomBy's product is 1: 4000 image pixels shown on
    // 1000 give factor 4, and 0.25 * 4 = 1.
    const double factor = double(now.x.imageSize) / now.x.shownSize;
    zoomBy(factor);
}

void RegionCanvas::panBy(QPoint delta)
{
    if (!hasPicture())
        return;
    ImageFit moved = fit();
    moved.x.offset += delta.x();
    moved.y.offset += delta.y();
    // Even a fitted picture becomes a zoomed one here, with its size unchanged.
    setZoomed(moved);
}

bool RegionCanvas::zoomKey(int key)
{
    if (key == Qt::Key_Space) {
        m_spaceHeld = true;
        return true;
    }
    return applyZoomKey(
        key, [this](double factor) { zoomBy(factor); }, [this] { fitToWidget(); },
        [this] { showActualPixels(); });
}

void RegionCanvas::keyReleaseEvent(QKeyEvent* event)
{
    // A held key can send auto-repeat releases; acting on those would end the held state while
    // Space is still down.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void RegionCanvas::wheelEvent(QWheelEvent* event)
{
    if (!wheelTurned(event->angleDelta()) || !hasPicture()) {
        event->ignore();
        return;
    }
    const QPointF position = event->position();
    // Floor gives the widget pixel that contains the position: 10.7 is in pixel 10, where rounding
    // would give 11.
    zoomBy(wheelZoomFactor(event->angleDelta()),
        QPoint(int(std::floor(position.x())), int(std::floor(position.y()))));
    event->accept();
}

} // namespace qel
