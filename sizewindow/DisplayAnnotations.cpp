#include "sizewindow/DisplayAnnotations.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qel {

DisplayAnnotations::DisplayAnnotations(QWidget& display, Placement placement)
    : QWidget(&display)
    , m_placement(std::move(placement))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(display.rect());
    display.installEventFilter(this);
    hide();
}

bool DisplayAnnotations::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DisplayAnnotations::showNumbers(bool on)
{
    m_numbers = on;
    setVisible(m_numbers || m_scaleBar);
    update();
}

void DisplayAnnotations::showScaleBar(bool on)
{
    m_scaleBar = on;
    setVisible(m_numbers || m_scaleBar);
    update();
}

void DisplayAnnotations::setParticles(std::optional<KeptParticles> particles)
{
    m_particles = std::move(particles);
    update();
}

void DisplayAnnotations::setScale(std::optional<double> micrometresPerPixel)
{
    m_scale = micrometresPerPixel;
    update();
}

QPointF DisplayAnnotations::widgetPointOf(double x, double y) const
{
    const QRect area = m_placement.imageArea();
    const QSize size = m_placement.imageSize();
    if (area.isEmpty() || size.isEmpty())
        return {};
    const double ratio = devicePixelRatioF();
    return QPointF((area.left() + x * area.width() / size.width()) / ratio,
        (area.top() + y * area.height() / size.height()) / ratio);
}

std::optional<ScaleBar> DisplayAnnotations::scaleBar() const
{
    const QSize size = m_placement.imageSize();
    if (!m_scaleBar || size.isEmpty() || m_placement.imageArea().isEmpty())
        return std::nullopt;
    return scaleBarFor(size.width(), m_scale);
}

void DisplayAnnotations::paintEvent(QPaintEvent*)
{
    try {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_numbers)
            paintNumbers(painter);
        if (m_scaleBar)
            paintScaleBar(painter);
    } catch (...) {
        // Memory ran out: the annotations show again at the next paint.
    }
}

void DisplayAnnotations::paintNumbers(QPainter& painter) const
{
    if (!m_particles)
        return;
    // Text with a halo, readable on black, white and the blue of the particles alike.
    QPainterPath text;
    const QFontMetricsF metrics(painter.font());
    for (std::size_t i = 0; i < m_particles->size(); ++i) {
        const BlobResult& particle = (*m_particles)[i];
        // Beside the particle's top right corner, so that the particle itself stays visible.
        const QPointF at = widgetPointOf(particle.right + 1, particle.top);
        text.addText(
            at + QPointF(1, metrics.ascent() * 0.5), painter.font(), QString::number(i + 1));
    }
    painter.strokePath(text, QPen(QColor::fromRgb(haloColour), 3));
    painter.fillPath(text, QColor::fromRgb(textColour));
}

void DisplayAnnotations::paintScaleBar(QPainter& painter) const
{
    const auto bar = scaleBar();
    if (!bar)
        return;
    const QSize size = m_placement.imageSize();
    const QPointF origin = widgetPointOf(0, size.height());
    const QPointF end = widgetPointOf(bar->pixels, size.height());
    const double length = end.x() - origin.x();
    const QFontMetricsF metrics(painter.font());
    const double margin = metrics.height() * 0.5;
    const double thickness = std::max(3.0, metrics.height() * 0.3);
    const double left = origin.x() + margin;
    const double bottom = origin.y() - margin;
    const QRectF box(left - margin / 2, bottom - thickness - metrics.height() - margin / 2,
        std::max(length, metrics.horizontalAdvance(bar->label)) + margin,
        thickness + metrics.height() + margin);
    painter.fillRect(box, QColor::fromRgb(haloColour));
    painter.fillRect(
        QRectF(left, bottom - thickness, length, thickness), QColor::fromRgb(textColour));
    painter.setPen(QColor::fromRgb(textColour));
    painter.drawText(QPointF(left, bottom - thickness - metrics.descent() - 1), bar->label);
}

} // namespace qel
