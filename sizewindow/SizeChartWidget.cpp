/*
 * Keeps shared ownership of the measurement and its curves, and hands both to paintSizeChart for
 * each paint, null pointers included, so no drawn picture is kept between paints.
 */
#include "sizewindow/SizeChartWidget.h"

#include <QFontMetrics>
#include <QPainter>

namespace qel {

SizeChartWidget::SizeChartWidget(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer erases the background with this attribute, so paintSizeChart has to cover the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SizeChartWidget::setMeasurement(std::shared_ptr<const SizeMeasurement> measurement,
    std::shared_ptr<const CumulativeCurves> curves)
{
    m_measurement = std::move(measurement);
    m_curves = std::move(curves);
    update();
}

QSize SizeChartWidget::sizeHint() const
{
    const int line = fontMetrics().height();
    return QSize(line * 36, line * 18);
}

QSize SizeChartWidget::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return QSize(line * 18, line * 9);
}

void SizeChartWidget::paintEvent(QPaintEvent*)
{
    try {
        QPainter painter(this);
        paintSizeChart(painter, QRectF(rect()), m_measurement.get(), m_curves.get());
    } catch (...) {
        // Memory ran out while painting: the next paint tries again.
    }
}

} // namespace qel
