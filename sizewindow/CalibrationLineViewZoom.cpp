// The calibration line view's zoom and pan, by the wheel and the keys, on the display's
// ViewZoom, so the line's end points stay in image coordinates at any magnification.
#include "sizewindow/CalibrationLineView.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace qel {

namespace {

constexpr double keyZoomFactor = 1.5;
constexpr double wheelZoomFactorPerNotch = 1.25;
constexpr double wheelNotch = 120; // angleDelta of one notch of an ordinary wheel

} // namespace

ViewZoom CalibrationLineView::zoom() const
{
    return m_zoom ? *m_zoom : ViewZoom::fitted(m_image.size(), size());
}

void CalibrationLineView::zoomBy(double factor, std::optional<QPointF> widgetPoint)
{
    if (imageRect().isEmpty())
        return;
    const QPointF about = widgetPoint.value_or(QPointF(width() / 2.0, height() / 2.0));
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
    const double notches = event->angleDelta().y() / wheelNotch;
    if (notches == 0 || imageRect().isEmpty()) {
        event->ignore();
        return;
    }
    zoomBy(std::pow(wheelZoomFactorPerNotch, notches), event->position());
    event->accept();
}

void CalibrationLineView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(keyZoomFactor);
        break;
    case Qt::Key_Minus:
        zoomBy(1 / keyZoomFactor);
        break;
    case Qt::Key_0:
        fitToView();
        break;
    case Qt::Key_1:
        showActualPixels();
        break;
    case Qt::Key_Space:
        m_spaceHeld = true;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CalibrationLineView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

} // namespace qel
