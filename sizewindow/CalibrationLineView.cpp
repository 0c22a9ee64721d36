#include "sizewindow/CalibrationLineView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qel {

CalibrationLineView::CalibrationLineView(QImage image, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image))
{
    setCursor(Qt::CrossCursor);
}

void CalibrationLineView::setLine(const QLineF& line)
{
    m_line = line;
    update();
    Q_EMIT lineChanged();
}

std::optional<double> CalibrationLineView::lengthInPixels() const
{
    if (!m_line)
        return std::nullopt;
    return m_line->length();
}

QSize CalibrationLineView::sizeHint() const
{
    return QSize(480, 360);
}

QRectF CalibrationLineView::imageRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const double scale
        = std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPointF CalibrationLineView::imagePointAt(const QPointF& widgetPoint) const
{
    const QRectF area = imageRect();
    if (area.isEmpty())
        return {};
    const double x = (widgetPoint.x() - area.left()) * m_image.width() / area.width();
    const double y = (widgetPoint.y() - area.top()) * m_image.height() / area.height();
    return QPointF(
        std::clamp(x, 0.0, double(m_image.width())), std::clamp(y, 0.0, double(m_image.height())));
}

void CalibrationLineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    const QRectF area = imageRect();
    if (area.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No image"));
        return;
    }
    painter.drawImage(area, m_image);
    if (!m_line)
        return;
    auto toWidget = [&](const QPointF& point) {
        return QPointF(area.left() + point.x() * area.width() / m_image.width(),
            area.top() + point.y() * area.height() / m_image.height());
    };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgb(lineColour), 2));
    painter.drawLine(toWidget(m_line->p1()), toWidget(m_line->p2()));
}

void CalibrationLineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || imageRect().isEmpty())
        return;
    const QPointF at = imagePointAt(event->position());
    m_drawing = true;
    setLine(QLineF(at, at));
}

void CalibrationLineView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drawing && m_line)
        setLine(QLineF(m_line->p1(), imagePointAt(event->position())));
}

void CalibrationLineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drawing && m_line && event->button() == Qt::LeftButton) {
        m_drawing = false;
        setLine(QLineF(m_line->p1(), imagePointAt(event->position())));
    }
}

} // namespace qel
