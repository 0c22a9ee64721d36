#include "imaging/widgets/DisplayWidget.h"

#include "imaging/rendering/DisplayGeometry.h"
#include "imaging/rendering/DisplayView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace qel {

DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted from the view, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DisplayWidget::DrawColor(std::int32_t color)
{
    m_canvas.setDrawColor(color);
}

void DisplayWidget::Initialize()
{
    m_canvas.reset();
    m_highlight.assign(nullptr);
    contentChanged();
}

void DisplayWidget::SetImage(const QelImage& image)
{
    m_canvas.setImage(image);
    m_highlight.assign(nullptr);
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
    return composeAtImageResolution(m_canvas.picture(), shownDrawings(room));
}

void DisplayWidget::setHighlight(std::shared_ptr<const BlobResultStore> particles)
{
    m_highlight.assign(std::move(particles));
    contentChanged();
}

const DisplayDrawings& DisplayWidget::shownDrawings(DisplayDrawings& room) const
{
    if (m_highlight.Count() == 0)
        return m_canvas.drawings();
    room = m_canvas.drawings();
    room.addParticles(m_highlight, highlightColour);
    return room;
}

QRect DisplayWidget::imageArea() const
{
    return fittedRect(m_canvas.picture().size(), viewSize());
}

QSize DisplayWidget::viewSize() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

void DisplayWidget::contentChanged()
{
    m_view = QImage();
    update();
}

void DisplayWidget::paintEvent(QPaintEvent* event)
{
    try {
        const QSize size = viewSize();
        if (m_view.size() != size) {
            DisplayDrawings room;
            m_view = renderView(m_canvas.picture(), shownDrawings(room), size, backgroundColour);
            m_view.setDevicePixelRatio(devicePixelRatioF());
        }
        QPainter painter(this);
        // The painter is clipped to the exposed region, so only that part is copied.
        if (m_view.isNull())
            painter.fillRect(event->rect(), QColor::fromRgb(backgroundColour));
        else
            painter.drawImage(QPointF(0, 0), m_view);
    } catch (...) {
        // A failed repaint leaves the last picture on screen; the next change or resize tries
        // again.
        m_view = QImage();
    }
}

void DisplayWidget::mousePressEvent(QMouseEvent* event)
{
    const QRect area = imageArea();
    if (event->button() != Qt::LeftButton || area.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The image pixel the view pixel under the cursor shows, as the view samples it.
    const QPointF at = event->position() * devicePixelRatioF();
    const int column = int(std::floor(at.x()));
    const int row = int(std::floor(at.y()));
    if (!area.contains(column, row))
        return;
    const int x = int(std::floor((column - area.left() + 0.5) * m_canvas.picture().width() / area.width()));
    const int y = int(std::floor((row - area.top() + 0.5) * m_canvas.picture().height() / area.height()));
    Q_EMIT imagePixelClicked(QPoint(x, y));
}

} // namespace qel
