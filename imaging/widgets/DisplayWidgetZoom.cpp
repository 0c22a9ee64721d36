// The operator's zoom and pan of the display, by mouse, keys and the right-click menu.
#include "imaging/widgets/DisplayWidget.h"

#include "imaging/rendering/ZoomControls.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace qel {

// With no stored zoom the fitted view is worked out anew at each call, so it follows a change of
// the widget's size. Once m_zoom is set, that view is used as it stands.
ViewZoom DisplayWidget::zoom() const
{
    return m_zoom ? *m_zoom : ViewZoom::fitted(m_canvas.picture().size(), viewSize());
}

// Storing a view here ends the fitting done by zoom(), until fitToWindow() clears m_zoom again.
void DisplayWidget::zoomChanged(const ViewZoom& zoom)
{
    m_zoom = zoom;
    contentChanged();
}

// Keys and menu entries carry no pointer position, so they zoom about the middle of the view.
void DisplayWidget::zoomBy(double factor)
{
    const QSize size = viewSize();
    zoomBy(factor, QPointF(size.width() / 2.0, size.height() / 2.0));
}

// The position is in device pixels of the view. A widget position has to go through
// devicePositionOf first, as wheelEvent does.
void DisplayWidget::zoomBy(double factor, QPointF devicePosition)
{
    if (m_canvas.picture().isNull())
        return;
    zoomChanged(zoom().zoomedAbout(devicePosition, factor, m_canvas.picture().size(), viewSize()));
}

void DisplayWidget::fitToWindow()
{
    m_zoom.reset();
    contentChanged();
}

void DisplayWidget::showActualPixels()
{
    if (m_canvas.picture().isNull())
        return;
    const QSize size = viewSize();
    zoomChanged(zoom().atScaleAbout(QPointF(size.width() / 2.0, size.height() / 2.0), 1.0));
}

// The first pan of a fitted picture stores the fitted view, moved by the delta, so from then on
// the picture no longer refits itself.
void DisplayWidget::panBy(QPointF deviceDelta)
{
    if (m_canvas.picture().isNull())
        return;
    zoomChanged(zoom().pannedBy(deviceDelta));
}

// The point is not compared with the picture's bounds here, so callers that need a real pixel
// check it themselves.
std::optional<QPointF> DisplayWidget::imagePointAt(QPointF widgetPosition) const
{
    if (m_canvas.picture().isNull() || viewSize().isEmpty())
        return std::nullopt;
    return zoom().imagePointAt(devicePositionOf(widgetPosition));
}

void DisplayWidget::wheelEvent(QWheelEvent* event)
{
    // An ignored event goes on to the parent widget.
    if (!wheelTurned(event->angleDelta())) {
        event->ignore();
        return;
    }
    zoomBy(wheelZoomFactor(event->angleDelta()), devicePositionOf(event->position()));
    event->accept();
}

void DisplayWidget::mousePressEvent(QMouseEvent* event)
{
    const bool panButton
        = event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_spaceHeld);
    if (!panButton) {
        // A plain left click names the image pixel under the cursor (the size window selects
        // the particle there).
        if (event->button() == Qt::LeftButton) {
            if (const auto point = imagePointAt(event->position())) {
                // A cast alone would turn -0.3 into 0 and report a click just left of the picture
                // as column 0. The floor gives -1, which the bounds test below rejects.
                const int x = int(std::floor(point->x()));
                const int y = int(std::floor(point->y()));
                const QSize image = m_canvas.picture().size();
                if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
                    Q_EMIT imagePixelClicked(QPoint(x, y));
            }
        }
        QWidget::mousePressEvent(event);
        return;
    }
    // A set m_panFrom is also the mark that a pan is under way, read by the move and release
    // handlers.
    m_panFrom = devicePositionOf(event->position());
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void DisplayWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panFrom) {
        const QPointF position = devicePositionOf(event->position());
        panBy(position - *m_panFrom);
        // Moving the start along makes each event pan only by its own step: from 100 to 110 and
        // then 115, the pans are 10 and 5.
        m_panFrom = position;
    }
    updateStatus(event->position());
    event->accept();
}

void DisplayWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_panFrom) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_panFrom.reset();
    unsetCursor();
    event->accept();
}

void DisplayWidget::leaveEvent(QEvent* event)
{
    m_pointerInside = false;
    // An empty status makes paintOverlays leave the status line out, and the next updateStatus
    // sees a difference and paints it again.
    m_status.clear();
    update();
    QWidget::leaveEvent(event);
}

void DisplayWidget::keyPressEvent(QKeyEvent* event)
{
    // The callbacks do the zooming, and the result tells whether the key was one of the zoom keys.
    // Space zooms nothing but is taken too, because holding it turns a left press into a pan.
    const bool zoomed = applyZoomKey(
        event->key(), [this](double factor) { zoomBy(factor); }, [this] { fitToWindow(); },
        [this] { showActualPixels(); });
    if (!zoomed && event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        m_spaceHeld = true;
    event->accept();
}

void DisplayWidget::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends repeated release and press pairs. Skipping them keeps m_spaceHeld true
    // until the key is really let go.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void DisplayWidget::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(event->globalPos());
    event->accept();
}

void DisplayWidget::buildMenu()
{
    m_menu = new QMenu(this);
    // The keys are handled by keyPressEvent; the text after the tab shows them in the menu.
    m_menu->addAction(tr("Zoom in\t+"), this, [this] { zoomBy(zoomKeyStep); });
    m_menu->addAction(tr("Zoom out\t-"), this, [this] { zoomBy(1 / zoomKeyStep); });
    m_menu->addAction(tr("Fit to window\t0"), this, [this] { fitToWindow(); });
    m_menu->addAction(tr("Actual pixels\t1"), this, [this] { showActualPixels(); });
    m_menu->addSeparator();
    // The actions are kept because the setters tick them when called from elsewhere, so the menu
    // must be built before any of those setters runs. Their setChecked does not call back into
    // these lambdas, which are connected to triggered, a signal that only the operator's choice or
    // an explicit trigger sends.
    m_numbersAction = m_menu->addAction(
        tr("Particle numbers"), this, [this](bool on) { setParticleNumbersShown(on); });
    m_numbersAction->setCheckable(true);
    m_scaleBarAction
        = m_menu->addAction(tr("Scale bar"), this, [this](bool on) { setScaleBarShown(on); });
    m_scaleBarAction->setCheckable(true);
    m_rejectedAction = m_menu->addAction(
        tr("Rejected particles"), this, [this](bool on) { setRejectedParticlesShown(on); });
    m_rejectedAction->setCheckable(true);
}

} // namespace qel
