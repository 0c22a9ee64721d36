#pragma once

#include "sizewindow/OtsuThreshold.h"

#include <QWidget>

#include <optional>

namespace qel {

// The grey-level histogram of the measured original image, with the threshold of the run
// marked: where the threshold lies between the image's dark and bright parts.
class GreyHistogramWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb barColour = 0xff606060u;
    static constexpr QRgb thresholdColour = 0xffd55e00u; // vermillion

    explicit GreyHistogramWidget(QWidget* parent = nullptr);

    // Nothing: the widget shows no histogram (no measurement, or not a grey image).
    void setHistogram(const std::optional<GreyHistogram>& histogram, int threshold);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where level `level` is drawn, in the widget's coordinates (its bar's left edge).
    double xOfLevel(int level) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plotArea() const;

    std::optional<GreyHistogram> m_histogram;
    int m_threshold = 0;
};

} // namespace qel
