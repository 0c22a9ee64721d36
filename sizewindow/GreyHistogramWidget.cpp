/*
 * Paints a grey-level histogram as 256 bars, with the threshold as a vertical line and a label.
 * setHistogram stores its own copy and asks for a repaint; paintEvent then takes the drawing room
 * from plotArea and the horizontal positions of bars and threshold from xOfLevel, so that both
 * share one scale.
 */
#include "sizewindow/GreyHistogramWidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qel {

using namespace Qt::StringLiterals;

GreyHistogramWidget::GreyHistogramWidget(QWidget* parent)
    : QWidget(parent)
{
}

void GreyHistogramWidget::setHistogram(const std::optional<GreyHistogram>& histogram, int threshold)
{
    m_histogram = histogram;
    // Keeps the threshold line within the plot and the label equal to the level marked.
    m_threshold = std::clamp(threshold, 0, 255);
    update();
}

QSize GreyHistogramWidget::sizeHint() const
{
    return QSize(fontMetrics().height() * 14, fontMetrics().height() * 5);
}

QSize GreyHistogramWidget::minimumSizeHint() const
{
    return QSize(fontMetrics().height() * 8, fontMetrics().height() * 4);
}

QRectF GreyHistogramWidget::plotArea() const
{
    const double line = fontMetrics().height();
    // One text line is kept free above for the title and one below for the label: with a line of
    // 16, a 224 x 80 widget leaves a plot of 220 x 44. The minimum of 1 keeps the size positive in
    // a tiny widget.
    return QRectF(
        2, line + 2, std::max(1.0, width() - 4.0), std::max(1.0, height() - 2 * line - 4));
}

double GreyHistogramWidget::xOfLevel(int level) const
{
    const QRectF plot = plotArea();
    // Each level has a slot of 1/256 of the width, so level 256 gives the right edge, which
    // paintEvent needs for the width of the last bar.
    return plot.left() + level * plot.width() / 256.0;
}

void GreyHistogramWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF plot = plotArea();
    const double line = fontMetrics().height();
    painter.setPen(Qt::black);
    if (!m_histogram) {
        painter.drawText(rect(), Qt::AlignCenter, u"No grey levels"_s);
        return;
    }
    painter.drawText(
        QRectF(2, 0, width() - 4, line), Qt::AlignLeft | Qt::AlignTop, u"Grey levels"_s);

    // Square-root heights, so that a small particle population stays visible beside a large
    // background peak.
    const auto highest = double(*std::max_element(m_histogram->begin(), m_histogram->end()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(barColour));
    for (int level = 0; level < 256; ++level) {
        const auto count = double((*m_histogram)[std::size_t(level)]);
        if (count <= 0 || highest <= 0)
            continue;
        // A level with 1% of the highest count gets 10% of the height.
        const double height = std::sqrt(count / highest) * plot.height();
        const double left = xOfLevel(level);
        painter.drawRect(QRectF(
            left, plot.bottom() - height, std::max(1.0, xOfLevel(level + 1) - left), height));
    }
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    const double x = xOfLevel(m_threshold);
    painter.setPen(QPen(QColor::fromRgb(thresholdColour), std::max(2.0, line / 8)));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const QString label = u"threshold "_s + QString::number(m_threshold);
    // The label is aligned to the side on which the threshold lies.
    painter.drawText(QRectF(2, plot.bottom() + 2, width() - 4, line),
        (m_threshold < 128 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, label);
}

} // namespace qel
