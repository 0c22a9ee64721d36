#include "imaging/widgets/DisplayWidget.h"

#include "imaging/rendering/DisplayGeometry.h"
#include "imaging/rendering/DisplayView.h"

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
    contentChanged();
}

void DisplayWidget::SetImage(const QelImage& image)
{
    m_canvas.setImage(image);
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
    contentChanged();
}

QImage DisplayWidget::composedImage() const
{
    return m_canvas.composedImage();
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
            m_view = renderView(m_canvas.picture(), m_canvas.drawings(), size, backgroundColour);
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

} // namespace qel
