/*
 * Turns a measurement into a painted chart and into lines of text. For the chart, paintSizeChart
 * derives one ChartLayout from the area and the painter's font, and the helpers place bars,
 * curves, ticks and marks through its mapping functions, so they line up. The cumulative curves
 * are computed beforehand by CumulativeCurves::of and passed in with the measurement they came
 * from. Sizes are in micrometres when there is a scale, else in pixels, and the curves and the
 * size axis have to agree on that.
 */
#include "sizewindow/SizeChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

// paintDMarks pairs these with the D-values by index, so numberDValues and volumeDValues have to
// list theirs in the same order.
constexpr std::array<int, 3> dPercents {10, 50, 90};

QString unitText(const SizeMeasurement& measurement)
{
    return measurement.context.scale ? u"µm"_s : u"px"_s;
}

// The share axis texts: "0 %", "25 %", ...
QString percentText(double fraction)
{
    return QString::number(fraction * 100, 'g', 3) + u" %"_s;
}

// The tick sizes of a logarithmic axis from `low` to `high`: the powers of ten, and 2 and 5
// times them too when the axis spans less than three decades.
std::vector<double> logTicks(double low, double high)
{
    std::vector<double> ticks;
    // An axis from 3 to 300 spans two decades and gets 5, 10, 20, 50, 100 and 200; one from 1 to
    // 1000 spans three and gets only the powers of ten.
    const bool fine = std::log10(high / low) < 3;
    // Starts at the decade at or below the low end, since 2 or 5 times that power may already lie
    // on the axis: for 3 it starts at 1 and finds 5.
    for (int exponent = int(std::floor(std::log10(low)));
         exponent <= int(std::ceil(std::log10(high))); ++exponent) {
        const double decade = std::pow(10.0, exponent);
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double tick = decade * factor;
            // The tolerance of a thousandth keeps a tick that falls on an end of the axis when
            // rounding puts it just outside.
            if ((factor == 1.0 || fine) && tick >= low * 0.999 && tick <= high * 1.001)
                ticks.push_back(tick);
        }
    }
    return ticks;
}

std::array<std::optional<double>, 3> numberDValues(const SizeDistribution& distribution)
{
    return {distribution.number.d10, distribution.number.d50, distribution.number.d90};
}

std::array<std::optional<double>, 3> volumeDValues(const SizeDistribution& distribution)
{
    return {distribution.volume.d10, distribution.volume.d50, distribution.volume.d90};
}

void paintCentredText(QPainter& painter, const QRectF& area, const QString& text)
{
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

void paintAxes(QPainter& painter, const ChartLayout& layout, const SizeMeasurement& measurement,
    const QFontMetricsF& metrics)
{
    const QRectF& plot = layout.plot;
    const double tick = metrics.height() * 0.3;
    // A pen of width 0 is cosmetic in Qt: it stays one device pixel wide under whatever transform
    // the painter has.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    for (const double size : logTicks(layout.minimumSize, layout.maximumSize)) {
        const double x = layout.xOfSize(size);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
        const QString text = QString::number(size, 'g', 4);
        const double width = metrics.horizontalAdvance(text);
        painter.drawText(QPointF(x - width / 2, plot.bottom() + tick + metrics.ascent()), text);
    }
    const QString axisTitle
        = u"Equivalent circle diameter ("_s + unitText(measurement) + u"), logarithmic"_s;
    painter.drawText(QRectF(plot.left(), plot.bottom() + tick + metrics.height(), plot.width(),
                         metrics.height()),
        Qt::AlignHCenter | Qt::AlignTop, axisTitle);

    // The ticks of both share axes sit at the same five heights, but read differently: with a left
    // axis that ends at 40 %, step 1 is 10 % on the left and 25 % on the right.
    for (int step = 0; step <= 4; ++step) {
        const double fraction = step / 4.0;
        // Left: the share per class; right: the cumulative share.
        const double yLeft = layout.yOfClassShare(fraction * layout.maximumClassShare);
        painter.drawLine(QPointF(plot.left() - tick, yLeft), QPointF(plot.left(), yLeft));
        const QString left = percentText(fraction * layout.maximumClassShare);
        painter.drawText(QPointF(plot.left() - tick - metrics.horizontalAdvance(left) - 2,
                             yLeft + metrics.ascent() / 2 - 1),
            left);
        const double yRight = layout.yOfCumulative(fraction);
        painter.drawLine(QPointF(plot.right(), yRight), QPointF(plot.right() + tick, yRight));
        painter.drawText(QPointF(plot.right() + tick + 2, yRight + metrics.ascent() / 2 - 1),
            percentText(fraction));
    }
}

void paintBars(QPainter& painter, const ChartLayout& layout, const SizeMeasurement& measurement)
{
    const auto& classes = measurement.distribution.geometricClasses.classes;
    // At least 1, so that the division below holds for an empty distribution.
    const double count = double(std::max<std::int64_t>(measurement.distribution.count, 1));
    painter.setPen(Qt::NoPen);
    for (const GeometricClass& sizeClass : classes) {
        const double left = layout.xOfSize(sizeClass.lower);
        const double right = layout.xOfSize(sizeClass.upper);
        // The gap is taken off the outer side of each bar and shrinks with the class, so that
        // narrow classes keep visible bars: a class 4 units wide loses 0.5 at each end and has two
        // bars of 1.5.
        const double gap = std::min(1.0, (right - left) / 8);
        const double middle = (left + right) / 2;
        const double bottom = layout.plot.bottom();
        const double countTop = layout.yOfClassShare(double(sizeClass.count) / count);
        painter.setBrush(QColor::fromRgb(chartColours::countBars));
        painter.drawRect(QRectF(QPointF(left + gap, countTop), QPointF(middle, bottom)));
        const double volumeTop = layout.yOfClassShare(sizeClass.volumeShare.value_or(0));
        painter.setBrush(QColor::fromRgb(chartColours::volumeBars));
        painter.drawRect(QRectF(QPointF(middle, volumeTop), QPointF(right - gap, bottom)));
    }
}

// Samples the curve along the x axis instead of joining the particles' points, so the number of
// path points depends on the plot's width and not on the particle count. The steps of the
// cumulative share stay visible as steps.
void paintCurve(QPainter& painter, const ChartLayout& layout, const CumulativeCurves& curves,
    bool volume, QRgb colour, double width)
{
    QPainterPath path;
    const QRectF& plot = layout.plot;
    const double step = 0.5;
    for (double x = plot.left(); x <= plot.right(); x += step) {
        // The inverse of xOfSize: equal steps in x are equal factors in size, so on an axis from 1
        // to 100 the middle of the plot is size 10. A change to one of the two mappings has to be
        // made in the other.
        const double size = layout.minimumSize
            * std::pow(layout.maximumSize / layout.minimumSize, (x - plot.left()) / plot.width());
        const double y = layout.yOfCumulative(volume ? curves.q3At(size) : curves.q0At(size));
        if (x == plot.left())
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgb(colour), width));
    painter.drawPath(path);
}

// Marks the D-values that exist and skips the others. The height comes from the percentage itself
// and the position from the value, so a dot meets its curve only if the value was derived from the
// same sizes.
void paintDMarks(QPainter& painter, const ChartLayout& layout,
    const std::array<std::optional<double>, 3>& values, QRgb colour, bool labelsAbove,
    const QFontMetricsF& metrics)
{
    const double radius = metrics.height() * 0.25;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        // A D-value beyond the ends of the size axis is marked at the plot's edge, because the
        // marks are painted without a clip.
        const double x
            = std::clamp(layout.xOfSize(*values[i]), layout.plot.left(), layout.plot.right());
        const double y = layout.yOfCumulative(dPercents[i] / 100.0);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(QColor::fromRgb(colour));
        painter.drawEllipse(QPointF(x, y), radius, radius);
        const QString label = u"D"_s + QString::number(dPercents[i]);
        painter.setPen(QColor::fromRgb(colour).darker(130));
        const double width = metrics.horizontalAdvance(label);
        // Up and to the left for one curve, down and to the right for the other, so that the two
        // sets of labels lie on opposite sides of their dots.
        const QPointF at = labelsAbove ? QPointF(x - width - radius, y - radius)
                                       : QPointF(x + radius * 1.5, y + metrics.ascent());
        painter.drawText(at, label);
    }
}

// Measures the row with the full texts first, then paints it with either the full or the brief
// ones. All entries switch together, so the legend never mixes the two forms.
void paintLegend(QPainter& painter, const QRectF& line, const QFontMetricsF& metrics)
{
    struct Entry {
        QRgb colour;
        bool bar;
        QString text; // in full
        QString brief; // when the full texts do not fit
    };
    const Entry entries[] = {
        {chartColours::countBars, true, u"count per class"_s, u"count"_s},
        {chartColours::volumeBars, true, u"volume per class"_s, u"volume"_s},
        {chartColours::numberCurve, false, u"Q0 (number)"_s, u"Q0"_s},
        {chartColours::volumeCurve, false, u"Q3 (volume)"_s, u"Q3"_s},
    };
    const double box = metrics.ascent() * 0.8;
    const double gap = metrics.averageCharWidth() * 0.5;
    const double spacing = metrics.averageCharWidth() * 2;
    double fullWidth = 0;
    for (const Entry& entry : entries)
        fullWidth += box + gap + metrics.horizontalAdvance(entry.text) + spacing;
    // The sum has spacing after the last entry too, which takes no room on the line and is
    // subtracted. The painting loop advances x by the same amounts, so the two loops have to
    // change together.
    const bool brief = fullWidth - spacing > line.width();

    double x = line.left();
    const double middle = line.top() + line.height() / 2;
    for (const Entry& entry : entries) {
        if (entry.bar) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgb(entry.colour));
            painter.drawRect(QRectF(x, middle - box / 2, box, box));
        } else {
            painter.setPen(QPen(QColor::fromRgb(entry.colour), std::max(2.0, box / 4)));
            painter.drawLine(QPointF(x, middle), QPointF(x + box, middle));
        }
        x += box + gap;
        const QString& text = brief ? entry.brief : entry.text;
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, middle + metrics.ascent() / 2 - 1), text);
        x += metrics.horizontalAdvance(text) + spacing;
    }
}

} // namespace

// Builds the running shares over the sorted sizes. The cube of the diameter stands for the volume,
// as the constant factor of a sphere cancels in the ratio. Sizes 1, 2 and 3 have cubes 1, 8 and
// 27, together 36, so Q0 is 1/3, 2/3, 1 and Q3 is 1/36, 9/36, 1.
CumulativeCurves CumulativeCurves::of(const SizeMeasurement& measurement)
{
    CumulativeCurves curves;
    const auto scale = measurement.micrometresPerPixel();
    curves.sizes.reserve(measurement.measures.size());
    for (const ParticleMeasures& measures : measurement.measures)
        curves.sizes.push_back(scale ? measures.ecd * *scale : measures.ecd);
    // Sorting has to come before the running sums, and the binary search in cumulativeAt relies on
    // it as well.
    std::sort(curves.sizes.begin(), curves.sizes.end());
    long double volume = 0;
    for (const double size : curves.sizes)
        volume += (long double)size * size * size;
    const double count = double(curves.sizes.size());
    long double sum = 0;
    for (std::size_t i = 0; i < curves.sizes.size(); ++i) {
        const double size = curves.sizes[i];
        // Adds the same terms in the same order as the total above, so the last share comes out as
        // exactly 1.
        sum += (long double)size * size * size;
        curves.q0.push_back(double(i + 1) / count);
        curves.q3.push_back(volume > 0 ? double(sum / volume) : 0.0);
    }
    return curves;
}

namespace {

double cumulativeAt(const std::vector<double>& sizes, const std::vector<double>& shares, double x)
{
    // Finds the first size above x; the share before it covers everything up to x, equal sizes
    // included. With sizes 1, 2, 2, 3 and x = 2 that is the third share, 0.75 by number. Below the
    // smallest size, or without sizes, the share is 0.
    const auto after = std::upper_bound(sizes.begin(), sizes.end(), x);
    if (after == sizes.begin())
        return 0;
    return shares[std::size_t(after - sizes.begin()) - 1];
}

} // namespace

double CumulativeCurves::q0At(double x) const
{
    return cumulativeAt(sizes, q0, x);
}

double CumulativeCurves::q3At(double x) const
{
    return cumulativeAt(sizes, q3, x);
}

// Reserves the margins in units of the font, then sets the axis ranges from the classes. An area
// of 400 by 300 at the origin with line height 20 and label width 50 gives a pad of 10 and a plot
// from (60, 50) to (340, 250).
ChartLayout ChartLayout::of(
    const QRectF& area, const SizeMeasurement& measurement, double lineHeight, double labelWidth)
{
    ChartLayout layout;
    const double pad = lineHeight * 0.5;
    const double left = area.left() + labelWidth + pad;
    const double right = area.right() - labelWidth - pad;
    const double top = area.top() + 2 * lineHeight + pad;
    const double bottom = area.bottom() - 2.5 * lineHeight;
    // The plot stays at least 1 wide and high however small the area is, as paintCurve divides by
    // its width.
    layout.plot
        = QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom)));

    const auto& classes = measurement.distribution.geometricClasses.classes;
    if (!classes.empty()) {
        layout.minimumSize = classes.front().lower;
        layout.maximumSize = classes.back().upper;
    }
    // Equal ends would make the logarithm in xOfSize's divisor zero, so such an axis is widened to
    // one decade.
    if (!(layout.maximumSize > layout.minimumSize))
        layout.maximumSize = layout.minimumSize * 10;

    const double count = double(std::max<std::int64_t>(measurement.distribution.count, 1));
    double highest = 0;
    for (const GeometricClass& sizeClass : classes)
        highest = std::max(
            {highest, double(sizeClass.count) / count, sizeClass.volumeShare.value_or(0)});
    // Rounds the tallest bar up to the next tenth: 0.23 gives an axis to 0.3. The small
    // subtraction stops a share of 0.3 with a rounding error from jumping to 0.4, and the lower
    // limit of 0.1 keeps yOfClassShare from dividing by zero.
    layout.maximumClassShare = std::clamp(std::ceil(highest * 10 - 1e-9) / 10, 0.1, 1.0);
    return layout;
}

ChartLayout chartLayoutFor(
    const QPainter& painter, const QRectF& area, const SizeMeasurement& measurement)
{
    const QFontMetricsF metrics(painter.font());
    // The widest cumulative label sets both side margins; the extra half line leaves room for the
    // tick between label and plot.
    return ChartLayout::of(area, measurement, metrics.height(),
        metrics.horizontalAdvance(u"100 %"_s) + metrics.height() * 0.5);
}

// Needs a size above 0. The ends of the axis map to the plot's edges and sizes beyond them fall
// outside it: on an axis from 1 to 1000, size 10 lies a third of the way along.
double ChartLayout::xOfSize(double size) const
{
    const double fraction = std::log(size / minimumSize) / std::log(maximumSize / minimumSize);
    return plot.left() + fraction * plot.width();
}

// Painter coordinates grow downwards, so a larger share is subtracted from the bottom;
// maximumClassShare reaches the top of the plot.
double ChartLayout::yOfClassShare(double share) const
{
    return plot.bottom() - share / maximumClassShare * plot.height();
}

double ChartLayout::yOfCumulative(double share) const
{
    return plot.bottom() - share * plot.height();
}

void paintSizeChart(QPainter& painter, const QRectF& area, const SizeMeasurement* measurement,
    const CumulativeCurves* curves)
{
    // Pairs with a restore on each way out, so the caller's painter gets its pen, brush and render
    // hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(area, QColor::fromRgb(chartColours::background));
    if (!measurement || !curves) {
        paintCentredText(painter, area, u"No measurement"_s);
        painter.restore();
        return;
    }
    if (measurement->kept.size() == 0) {
        paintCentredText(painter, area, u"No particle was kept"_s);
        painter.restore();
        return;
    }

    const QFontMetricsF metrics(painter.font());
    const ChartLayout layout = chartLayoutFor(painter, area, *measurement);

    painter.setPen(Qt::black);
    const QString title
        = u"Size distribution of "_s + QString::number(measurement->kept.size()) + u" particles"_s;
    painter.drawText(
        QRectF(area.left(), area.top() + metrics.height() * 0.25, area.width(), metrics.height()),
        Qt::AlignHCenter | Qt::AlignTop, title);
    // The title takes the lines from 0.25 to 1.25 and the legend those from 1.25 to 2.25, which
    // fits above the plot because ChartLayout::of starts it 2.5 lines down.
    paintLegend(painter,
        QRectF(layout.plot.left(), area.top() + metrics.height() * 1.25, layout.plot.width(),
            metrics.height()),
        metrics);

    // The inner save confines the clip to bars and curves. Tick labels and D marks reach outside
    // the plot and would be cut off if it stayed in force.
    painter.save();
    painter.setClipRect(layout.plot);
    paintBars(painter, layout, *measurement);
    const double curveWidth = std::max(2.0, metrics.height() / 8);
    paintCurve(painter, layout, *curves, false, chartColours::numberCurve, curveWidth);
    paintCurve(painter, layout, *curves, true, chartColours::volumeCurve, curveWidth);
    painter.restore();

    // Painted after the bars and curves so that the frame and the marks lie on top of them.
    paintAxes(painter, layout, *measurement, metrics);
    paintDMarks(painter, layout, numberDValues(measurement->distribution),
        chartColours::numberCurve, true, metrics);
    paintDMarks(painter, layout, volumeDValues(measurement->distribution),
        chartColours::volumeCurve, false, metrics);
    painter.restore();
}

QString statisticText(const std::optional<double>& value)
{
    // Only a missing value gives the dash; a value of 0 is printed as a number.
    if (!value)
        return u"–"_s;
    return QString::number(*value, 'g', 4);
}

QString scaleText(const std::optional<Calibration>& scale)
{
    if (!scale)
        return u"uncalibrated: sizes in pixels"_s;
    QString text = QString::number(scale->micrometresPerPixel, 'g', 6) + u" µm per pixel ("_s
        + QString::fromUtf8(methodName(scale->method));
    // Date and reference are each added only when present, so the bracket may hold the method
    // alone.
    if (!scale->date.empty())
        text += u", "_s + QString::fromStdString(scale->date);
    if (!scale->reference.empty())
        text += u", "_s + QString::fromStdString(scale->reference);
    return text + u')';
}

// The number of lines varies: the rejected counts and the sample-size note appear only when there
// are any to show, so a caller can't rely on a line's position.
std::vector<QString> statisticsLines(const SizeMeasurement& measurement)
{
    const SizeDistribution& distribution = measurement.distribution;
    const MeasurementSettings& settings = measurement.context.settings;
    const QString unit = unitText(measurement);
    std::vector<QString> lines;
    lines.push_back(u"Particles: "_s + QString::number(measurement.kept.size()));
    if (const auto& rejected = measurement.context.rejected)
        lines.push_back(u"Rejected: "_s + QString::number(rejected->belowMinimum)
            + u" below the minimum area, "_s + QString::number(rejected->aboveMaximum)
            + u" above the maximum area, "_s + QString::number(rejected->touching)
            + u" touching the window's edge"_s);
    QString scale = u"Scale: "_s + scaleText(measurement.context.scale);
    // Added with or without a scale, so that "uncalibrated" is followed by the reason when a file
    // could not be used.
    if (!measurement.context.scaleProblem.empty())
        scale += u"; "_s + QString::fromStdString(measurement.context.scaleProblem);
    lines.push_back(scale);
    const NumberStatistics& number = distribution.number;
    lines.push_back(u"Number based (Q0), "_s + unit + u": D10 "_s + statisticText(number.d10)
        + u", D50 "_s + statisticText(number.d50) + u", D90 "_s + statisticText(number.d90)
        + u"; mean "_s + statisticText(number.mean) + u"; span "_s + statisticText(number.span));
    const VolumeStatistics& volume = distribution.volume;
    lines.push_back(u"Volume based (Q3), "_s + unit + u": D10 "_s + statisticText(volume.d10)
        + u", D50 "_s + statisticText(volume.d50) + u", D90 "_s + statisticText(volume.d90)
        + u"; D[4,3] "_s + statisticText(volume.d43) + u"; D[3,2] "_s + statisticText(volume.d32)
        + u"; span "_s + statisticText(volume.span));
    QString area = u"whole image"_s;
    if (settings.processArea) {
        const auto& corners = *settings.processArea;
        area = u"("_s + QString::number(corners[0]) + u", "_s + QString::number(corners[1])
            + u") to ("_s + QString::number(corners[2]) + u", "_s + QString::number(corners[3])
            + u')';
    }
    lines.push_back(u"Settings: threshold "_s + QString::number(settings.threshold) + u", "_s
        + QString::number(settings.divisions) + u" classes, area "_s
        + QString::number(settings.minimumArea) + u" to "_s + QString::number(settings.maximumArea)
        + u" px, "_s + QString::fromStdString(settings.objectColor)
        + u" particles, labelling order "_s + QString::number(settings.arrange)
        + u", window touch "_s + (settings.windowTouch ? u"on"_s : u"off"_s) + u", process area "_s
        + area);
    if (const auto note = sampleSizeNote(distribution.count))
        lines.push_back(u"Note: "_s + QString::fromUtf8(note->data(), qsizetype(note->size())));
    return lines;
}

} // namespace qel
