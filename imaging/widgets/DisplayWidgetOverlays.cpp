// What the display paints over the image for the operator: the particle numbers, the scale
// bar and the status line under the pointer. They are painted afresh at every paint, at the
// screen's resolution, so their text stays sharp at any zoom.
#include "imaging/widgets/DisplayWidget.h"

#include "imaging/rendering/ScaleBar.h"
#include "imaging/rendering/ScaleBarPainter.h"

#include <QAction>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace qel {

namespace {

constexpr QRgb numberColour = 0xffffffffu; // white on its box, apart from every drawing
constexpr QRgb labelBoxColour = 0xc0000000u; // translucent black behind text, on any image
constexpr int margin = 8; // logical pixels from the widget's edges
constexpr double scaleBarShareOfWidth = 0.2; // the longest bar, as a share of the width

// Text on a translucent box, readable over black and white alike.
void paintLabel(QPainter& painter, const QPointF& topLeft, const QString& text, QRgb colour)
{
    const QFontMetricsF metrics(painter.font());
    const QRectF box(topLeft, QSizeF(metrics.horizontalAdvance(text) + 4, metrics.height()));
    painter.fillRect(box, QColor::fromRgba(labelBoxColour));
    painter.setPen(QColor::fromRgba(colour));
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

void DisplayWidget::setParticleNumbersShown(bool shown)
{
    m_numbersShown = shown;
    m_numbersAction->setChecked(shown);
    update();
}

void DisplayWidget::showRejectedParticles(const QelBlobResults& belowMinimum,
    const QelBlobResults& aboveMaximum, const QelBlobResults& touching)
{
    // They belong to the drawings of the analysis; without drawings a newer image is shown.
    if (m_canvas.drawings().isEmpty())
        return;
    m_canvas.setRejected(belowMinimum, aboveMaximum, touching);
    contentChanged();
}

void DisplayWidget::setRejectedParticlesShown(bool shown)
{
    if (shown == m_rejectedShown)
        return;
    m_rejectedShown = shown;
    m_rejectedAction->setChecked(shown);
    contentChanged();
    Q_EMIT rejectedParticlesToggled(shown);
}

QStringList DisplayWidget::rejectedLegend() const
{
    if (!m_rejectedShown || !m_canvas.hasRejected())
        return {};
    const DisplayCanvas::RejectedCounts& counts = m_canvas.rejectedCounts();
    return {tr("below the minimum area: %1").arg(counts.belowMinimum),
        tr("above the maximum area: %1").arg(counts.aboveMaximum),
        tr("touching the window's edge: %1").arg(counts.touching)};
}

void DisplayWidget::paintRejectedLegend(QPainter& painter)
{
    const QStringList lines = rejectedLegend();
    const QRgb colours[] = {DisplayCanvas::belowMinimumColour, DisplayCanvas::aboveMaximumColour,
        DisplayCanvas::touchingColour};
    const QFontMetricsF metrics(painter.font());
    double y = margin;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const double swatch = metrics.height();
        painter.fillRect(QRectF(margin, y, swatch, swatch), QColor::fromRgb(colours[line]));
        paintLabel(painter, QPointF(margin + swatch + 2, y), lines[line], 0xffffffffu);
        y += swatch + 2;
    }
}

void DisplayWidget::setScaleBarShown(bool shown)
{
    m_scaleBarShown = shown;
    m_scaleBarAction->setChecked(shown);
    update();
}

void DisplayWidget::setMicrometresPerPixel(std::optional<double> micrometresPerPixel)
{
    m_micrometresPerPixel = micrometresPerPixel;
    update();
}

namespace {

ScaleBar displayScaleBar(const ViewZoom& zoom, std::optional<double> scale, QSize view)
{
    return scaleBarFor(zoom.scale, scale, view.width() * scaleBarShareOfWidth);
}

} // namespace

QString DisplayWidget::scaleBarText() const
{
    if (!m_scaleBarShown || m_canvas.picture().isNull())
        return {};
    return QString::fromStdString(displayScaleBar(zoom(), m_micrometresPerPixel, viewSize()).label);
}

double DisplayWidget::scaleBarLength() const
{
    if (!m_scaleBarShown || m_canvas.picture().isNull())
        return 0;
    return displayScaleBar(zoom(), m_micrometresPerPixel, viewSize()).drawnLength;
}

QString DisplayWidget::statusTextAt(QPointF widgetPosition) const
{
    const std::optional<QPointF> point = imagePointAt(widgetPosition);
    if (!point)
        return {};
    const int x = int(std::floor(point->x()));
    const int y = int(std::floor(point->y()));
    const std::optional<int> level = m_canvas.greyLevelAt(x, y);
    if (!level)
        return {};
    QString text = tr("x %1  y %2  grey %3").arg(x).arg(y).arg(*level);
    if (const std::int32_t number = particleNumberAt(x, y); number > 0)
        text += tr("  particle %1").arg(number);
    return text;
}

void DisplayWidget::updateStatus(QPointF widgetPosition)
{
    m_pointer = widgetPosition;
    m_pointerInside = true;
    QString status = statusTextAt(widgetPosition);
    if (status != m_status) {
        m_status = std::move(status);
        // Only the status strip changes: the rest, numbers included, is not painted again.
        const int strip = QFontMetrics(font()).height() + 2 * margin;
        update(QRect(0, height() - strip, width(), strip));
    }
}

void DisplayWidget::paintOverlays(QPainter& painter, const QRect& exposed)
{
    if (m_canvas.picture().isNull())
        return;
    if (m_numbersShown)
        paintParticleNumbers(painter, exposed);
    if (m_scaleBarShown)
        paintScaleBar(painter);
    if (m_rejectedShown)
        paintRejectedLegend(painter);
    if (!m_status.isEmpty())
        paintStatus(painter);
}

void DisplayWidget::paintParticleNumbers(QPainter& painter, const QRect& exposed)
{
    const ViewZoom view = zoom();
    const double ratio = devicePixelRatioF();
    const QRectF shown = rect();
    // A label starts at its corner and reaches right and down by at most its box.
    const QFontMetricsF metrics(painter.font());
    const QRectF reach = QRectF(exposed).adjusted(
        -metrics.horizontalAdvance(QStringLiteral("0000000")), -metrics.height(), 0, 0);
    for (const DisplayParticles::Mark& mark : m_canvas.particles().marks()) {
        // Beside the particle's upper right corner, in logical pixels.
        const QPointF corner = view.viewPositionOf(QPointF(mark.right + 1, mark.top)) / ratio;
        if (!shown.contains(corner) || !reach.contains(corner))
            continue;
        paintLabel(painter, corner + QPointF(1, 0), QString::number(mark.number), numberColour);
    }
}

void DisplayWidget::paintScaleBar(QPainter& painter)
{
    const ScaleBar bar = displayScaleBar(zoom(), m_micrometresPerPixel, viewSize());
    if (bar.drawnLength <= 0)
        return;
    const double ratio = devicePixelRatioF();
    const double length = bar.drawnLength / ratio;
    const QString text = QString::fromStdString(bar.label);
    const QFontMetricsF metrics(painter.font());
    const double boxWidth = std::max(length, metrics.horizontalAdvance(text)) + 8;
    const double boxHeight = metrics.height() + 12;
    const QRectF box(
        width() - margin - boxWidth, height() - margin - boxHeight, boxWidth, boxHeight);
    painter.fillRect(box, QColor::fromRgba(labelBoxColour));
    painter.setPen(QColor::fromRgb(scaleBarColour));
    painter.drawText(
        QRectF(box.left(), box.top() + 2, box.width(), metrics.height()), Qt::AlignCenter, text);
    const QRectF barRect(box.right() - 4 - length, box.bottom() - 8, length, 4);
    painter.fillRect(barRect, QColor::fromRgb(scaleBarColour));
}

void DisplayWidget::paintStatus(QPainter& painter)
{
    const QFontMetricsF metrics(painter.font());
    paintLabel(
        painter, QPointF(margin, height() - margin - metrics.height()), m_status, 0xffffffffu);
}

} // namespace qel
