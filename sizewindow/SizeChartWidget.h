#pragma once

#include "sizewindow/SizeChart.h"

#include <QWidget>

#include <memory>

namespace qel {

// The chart of the size window, painted afresh at every size (paintSizeChart).
class SizeChartWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SizeChartWidget(QWidget* parent = nullptr);

    // Null: "No measurement".
    void setMeasurement(std::shared_ptr<const SizeMeasurement> measurement,
        std::shared_ptr<const CumulativeCurves> curves);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const SizeMeasurement> m_measurement;
    std::shared_ptr<const CumulativeCurves> m_curves;
};

} // namespace qel
