// The calibration line view's zoom and pan, by the wheel and the keys, on the display's
// ViewZoom, so the line's end points stay in image coordinates at any magnification.
#include "sizewindow/CalibrationLineView.h"

#include "imaging/rendering/ZoomControls.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace qel {

ViewZoom CalibrationLineView::zoom() const
{
    // While m_zoom is empty the fit is worked out from the present widget size, so the image
    // refits itself on a resize. A stored zoom ends that until fitToView clears it.
    return m_zoom ? *m_zoom : ViewZoom::fitted(m_image.size(), size());
}

void CalibrationLineView::zoomBy(double factor, std::optional<QPointF> widgetPoint)
{
    if (imageRect().isEmpty())
        return;
    const QPointF about = widgetPoint.value_or(QPointF(width() / 2.0, height() / 2.0));
    // Starting from zoom() rather than m_zoom lets the first step out of the fitted view begin at
    // the scale on screen.
    m_zoom = zoom().zoomedAbout(about, factor, m_image.size(), size());
    update();
}

void CalibrationLineView::fitToView()
{
    m_zoom.reset();
    update();
}

void CalibrationLineView::showActualPixels()
{
    if (imageRect().isEmpty())
        return;
    m_zoom = zoom().atScaleAbout(QPointF(width() / 2.0, height() / 2.0), 1.0);
    update();
}

void CalibrationLineView::panBy(QPointF delta)
{
    if (imageRect().isEmpty())
        return;
    m_zoom = zoom().pannedBy(delta);
    update();
}

void CalibrationLineView::wheelEvent(QWheelEvent* event)
{
    if (!wheelTurned(event->angleDelta()) || imageRect().isEmpty()) {
        // An ignored wheel event goes on to the parent widget, which may scroll with it.
        event->ignore();
        return;
    }
    zoomBy(wheelZoomFactor(event->angleDelta()), event->position());
    event->accept();
}

void CalibrationLineView::keyPressEvent(QKeyEvent* event)
{
    const bool zoomed = applyZoomKey(
        event->key(), [this](double factor) { zoomBy(factor); }, [this] { fitToView(); },
        [this] { showActualPixels(); });
    if (!zoomed && event->key() != Qt::Key_Space) {
        // The base class ignores keys it does not use, so that the parent dialog still receives
        // Escape or Enter.
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Space)
        m_spaceHeld = true;
    event->accept();
}

void CalibrationLineView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as pairs of release and press; skipping the repeated releases keeps
    // m_spaceHeld set until the key really comes up.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

} // namespace qel
