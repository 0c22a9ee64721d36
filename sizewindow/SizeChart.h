#pragma once

#include "sizewindow/SizeMeasurement.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace qel {

// The colours of the chart, from the Okabe-Ito palette so that colour-blind readers tell them
// apart: the two bar kinds, the two cumulative curves, their D-value marks.
namespace chartColours {
inline constexpr QRgb countBars = 0xff56b4e9; // sky blue
inline constexpr QRgb volumeBars = 0xffe69f00; // orange
inline constexpr QRgb numberCurve = 0xff0072b2; // blue
inline constexpr QRgb volumeCurve = 0xffd55e00; // vermillion
inline constexpr QRgb background = 0xffffffff;
} // namespace chartColours

// The cumulative curves of a measurement, exact (no classes): the sizes sorted ascending with
// Q0 and Q3 (0..1) after each one, so that each D-value lies on its curve.
struct CumulativeCurves {
    std::vector<double> sizes;
    std::vector<double> q0;
    std::vector<double> q3;

    static CumulativeCurves of(const SizeMeasurement& measurement);
    // Q0 and Q3 at size x: the share of the particles (by number, by volume) of size <= x.
    double q0At(double x) const;
    double q3At(double x) const;
};

// Where the parts of the chart go in an area: the plot between its axes, the logarithmic size
// axis and the two share axes (per class on the left, cumulative on the right). Public so that
// the tests can probe the painted pixels where the chart puts them.
struct ChartLayout {
    QRectF plot;
    double minimumSize = 1; // the left end of the size axis (> 0)
    double maximumSize = 10; // the right end
    double maximumClassShare = 1; // the top of the left axis, as a fraction

    static ChartLayout of(const QRectF& area, const SizeMeasurement& measurement, double lineHeight,
        double labelWidth);
    double xOfSize(double size) const; // on the logarithmic axis
    double yOfClassShare(double share) const; // 0..maximumClassShare
    double yOfCumulative(double share) const; // 0..1
};

// The layout paintSizeChart uses for `area` with the painter's font.
ChartLayout chartLayoutFor(
    const QPainter& painter, const QRectF& area, const SizeMeasurement& measurement);

// Paints the size distribution of `measurement` into `area` with the painter's font: the
// count and volume share of each geometric ECD class as bars side by side, the cumulative Q0
// and Q3 curves over them, D10, D50 and D90 marked on both curves, the axes and a legend.
// Without a measurement the area shows "No measurement".
void paintSizeChart(QPainter& painter, const QRectF& area, const SizeMeasurement* measurement,
    const CumulativeCurves* curves);

// The statistics as the window and the report list them, one line each: the particle count,
// the scale, the number- and volume-based D-values with the means and spans, the settings of
// the run and the sample-size note. Sizes in the distribution's unit.
std::vector<QString> statisticsLines(const SizeMeasurement& measurement);

// "µm/px" scale text: "0.65 µm per pixel (measured, 2026-12-24, Stage micrometer)", or
// "uncalibrated: sizes in pixels".
QString scaleText(const std::optional<Calibration>& scale);

// A size or statistic for the operator: up to 4 significant digits; "–" when there is none.
QString statisticText(const std::optional<double>& value);

} // namespace qel
