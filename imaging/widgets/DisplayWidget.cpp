#include "imaging/widgets/DisplayWidget.h"

#include "imaging/rendering/DisplayGeometry.h"
#include "imaging/rendering/DisplayView.h"

#include "imaging/rendering/ScaleBar.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace qel {

DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted from the view, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The status line follows the pointer; a click gives the keys to the display, Tab does
    // not stop on it.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    buildMenu();
}

void DisplayWidget::DrawColor(std::int32_t color)
{
    m_canvas.setDrawColor(color);
}

void DisplayWidget::Initialize()
{
    m_canvas.reset();
    m_highlight.assign(nullptr);
    m_zoom.reset();
    contentChanged();
}

void DisplayWidget::SetImage(const QelImage& image)
{
    m_canvas.setImage(image);
    m_highlight.assign(nullptr);
    m_zoom.reset();
    contentChanged();
}

void DisplayWidget::DrawObject(std::int32_t, const QelRect& rect)
{
    m_canvas.drawRectangle(rect);
    contentChanged();
}

void DisplayWidget::DrawObject(std::int32_t, const QelBlobResults& results)
{
    m_canvas.drawParticles(results);
    contentChanged();
}

void DisplayWidget::ClearDrawings()
{
    m_canvas.clearDrawings();
    m_highlight.assign(nullptr);
    contentChanged();
}

QImage DisplayWidget::composedImage() const
{
    DisplayDrawings room;
    return composeAtImageResolution(m_canvas.picture(), shownDrawings(room, m_canvas.drawings()));
}

void DisplayWidget::setHighlight(std::shared_ptr<const BlobResultStore> particles)
{
    m_highlight.assign(std::move(particles));
    contentChanged();
}

const DisplayDrawings& DisplayWidget::shownDrawings(
    DisplayDrawings& room, const DisplayDrawings& drawings) const
{
    if (m_highlight.Count() == 0)
        return drawings;
    room = drawings;
    room.addParticles(m_highlight, highlightColour);
    return room;
}

QRect DisplayWidget::imageArea() const
{
    if (!m_zoom)
        return fittedRect(m_canvas.picture().size(), viewSize());
    const QSize size = viewSize();
    const QSize image = m_canvas.picture().size();
    const ZoomedAxis xs
        = zoomedAxis(m_zoom->scale, m_zoom->origin.x(), image.width(), size.width());
    const ZoomedAxis ys
        = zoomedAxis(m_zoom->scale, m_zoom->origin.y(), image.height(), size.height());
    return QRect(
        xs.viewBegin, ys.viewBegin, xs.map.destinationLength(), ys.map.destinationLength());
}

QSize DisplayWidget::viewSize() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

QPointF DisplayWidget::devicePositionOf(QPointF widgetPosition) const
{
    return widgetPosition * devicePixelRatioF();
}

void DisplayWidget::contentChanged()
{
    m_view = QImage();
    if (m_pointerInside)
        m_status = statusTextAt(m_pointer);
    update();
}

QImage DisplayWidget::renderedView(QSize size) const
{
    // The rejected particles cover the drawings while they are shown.
    DisplayDrawings withRejected;
    const bool rejected = m_rejectedShown && !m_canvas.rejectedDrawings().isEmpty();
    if (rejected) {
        withRejected = m_canvas.drawings();
        withRejected.append(m_canvas.rejectedDrawings());
    }
    // The highlight (the size window's selection) goes over everything else.
    DisplayDrawings room;
    const DisplayDrawings& drawings
        = shownDrawings(room, rejected ? withRejected : m_canvas.drawings());
    if (!m_zoom)
        return renderView(m_canvas.picture(), drawings, size, backgroundColour);
    return renderZoomed(m_canvas.picture(), drawings, *m_zoom, size, backgroundColour);
}

void DisplayWidget::paintEvent(QPaintEvent* event)
{
    try {
        const QSize size = viewSize();
        if (m_view.size() != size) {
            m_view = renderedView(size);
            m_view.setDevicePixelRatio(devicePixelRatioF());
        }
        QPainter painter(this);
        // The painter is clipped to the exposed region, so only that part is copied.
        if (m_view.isNull())
            painter.fillRect(event->rect(), QColor::fromRgb(backgroundColour));
        else
            painter.drawImage(QPointF(0, 0), m_view);
        paintOverlays(painter, event->rect());
    } catch (...) {
        // A failed repaint leaves the last picture on screen; the next change or resize tries
        // again.
        m_view = QImage();
    }
}

} // namespace qel
