/*
 * Turns mouse presses, moves and releases into a line held in image coordinates, and paints the
 * image with that line on top. Pointer positions for the line pass through imagePointAt, which
 * undoes the current zoom and clamps to the image, and setLine then stores the line, repaints and
 * emits lineChanged. A press starts either a pan or a drawing; m_panFrom and m_drawing carry that
 * choice to the move and release handlers, which test for a pan first.
 */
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
    setFocusPolicy(Qt::StrongFocus); // for the zoom keys
}

void CalibrationLineView::setLine(const QLineF& line)
{
    m_line = line;
    update();
    // Emitted after m_line is set, so a slot that asks for lengthInPixels gets the new value. A
    // drag emits it on every move, not just at the end.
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
    const ViewZoom view = zoom();
    return QRectF(view.origin, QSizeF(m_image.size()) * view.scale);
}

QPointF CalibrationLineView::imagePointAt(const QPointF& widgetPoint) const
{
    if (imageRect().isEmpty())
        return {};
    const QPointF point = zoom().imagePointAt(widgetPoint);
    // The upper limit is the width itself, not the width less one: in an image 640 pixels wide, x
    // may reach 640, the right edge of the last pixel.
    return QPointF(std::clamp(point.x(), 0.0, double(m_image.width())),
        std::clamp(point.y(), 0.0, double(m_image.height())));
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
    // Only the part of the image on screen is drawn, so a deep zoom into a large image stays
    // cheap; without smoothing each image pixel shows as a square.
    const ViewZoom view = zoom();
    const QRectF shown = area.intersected(QRectF(rect()));
    if (!shown.isEmpty()) {
        // The visible part in image pixels: at scale 4, a strip 400 wide in the widget comes from
        // 100 image pixels.
        const QRectF source(view.imagePointAt(shown.topLeft()), shown.size() / view.scale);
        painter.drawImage(shown, m_image, source);
    }
    if (!m_line)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgb(lineColour), 2));
    painter.drawLine(view.viewPositionOf(m_line->p1()), view.viewPositionOf(m_line->p2()));
}

void CalibrationLineView::mousePressEvent(QMouseEvent* event)
{
    const bool panButton
        = event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_spaceHeld);
    if (panButton && !imageRect().isEmpty()) {
        m_panFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton || imageRect().isEmpty())
        return;
    const QPointF at = imagePointAt(event->position());
    m_drawing = true;
    // The old line is replaced at once by one of zero length, so a click without a drag leaves a
    // line of length 0 rather than no line.
    setLine(QLineF(at, at));
}

void CalibrationLineView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panFrom) {
        panBy(event->position() - *m_panFrom);
        // panBy takes the step since the last event, so the reference point must move along;
        // otherwise earlier movement would be added again.
        m_panFrom = event->position();
        return;
    }
    if (m_drawing && m_line)
        setLine(QLineF(m_line->p1(), imagePointAt(event->position())));
}

void CalibrationLineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panFrom) {
        m_panFrom.reset();
        setCursor(Qt::CrossCursor);
        return;
    }
    if (m_drawing && m_line && event->button() == Qt::LeftButton) {
        m_drawing = false;
        setLine(QLineF(m_line->p1(), imagePointAt(event->position())));
    }
}

} // namespace qel
