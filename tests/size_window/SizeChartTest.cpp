// The chart, checked by a few of its painted pixels where its layout puts the parts.
#include "tests/size_window/SizeFixtures.h"

#include "sizewindow/SizeChart.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace qel::test {
namespace {

struct ChartCase {
    const char* name;
    QSize size; // logical pixels
    double ratio; // device pixels per logical pixel
};

class SizeChartProbes : public ::testing::TestWithParam<ChartCase> {
protected:
    // Paints the chart; `layout` receives where its parts went, in logical pixels.
    QImage paint(const SizeMeasurement* measurement, ChartLayout* layout = nullptr)
    {
        const ChartCase& c = GetParam();
        QImage image(c.size * c.ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        const QRectF area(QPointF(0, 0), QSizeF(c.size));
        std::optional<CumulativeCurves> curves;
        if (measurement)
            curves = CumulativeCurves::of(*measurement);
        paintSizeChart(painter, area, measurement, curves ? &*curves : nullptr);
        if (layout && measurement)
            *layout = chartLayoutFor(painter, area, *measurement);
        return image;
    }

    QRgb at(const QImage& image, double x, double y) const
    {
        return image.pixel(int(x * GetParam().ratio), int(y * GetParam().ratio)) | 0xff000000u;
    }
};

TEST_P(SizeChartProbes, BarsStandOnTheirClassesAndTheDValuesOnTheirCurves)
{
    const SizeMeasurement measurement = squareMeasurement(tenSmallOneLarge);
    ChartLayout layout;
    const QImage image = paint(&measurement, &layout);
    ASSERT_GT(layout.plot.width(), 100);
    ASSERT_GT(layout.plot.height(), 60);

    auto barProbe = [&](double lower, double upper, double part, double share) {
        const double x = layout.xOfSize(lower * std::pow(upper / lower, part));
        return at(image, x, layout.yOfClassShare(share / 2));
    };
    // The small squares' class [4, 5.66): 10 of 11 by number, 7.4 % of the volume.
    EXPECT_EQ(barProbe(4, 5.657, 0.25, 10 / 11.0), chartColours::countBars);
    EXPECT_EQ(barProbe(4, 5.657, 0.75, 0.074), chartColours::volumeBars);
    // The large square's class [16, 22.63): 1 of 11 by number, 92.6 % of the volume.
    EXPECT_EQ(barProbe(16, 22.63, 0.25, 1 / 11.0), chartColours::countBars);
    EXPECT_EQ(barProbe(16, 22.63, 0.75, 0.926), chartColours::volumeBars);
    // An empty class in between shows the background near the axis.
    EXPECT_EQ(at(image, layout.xOfSize(9.5), layout.plot.bottom() - 3), chartColours::background);

    // D50 by number is the small squares' ECD, by volume the large one's.
    ASSERT_TRUE(measurement.distribution.number.d50 && measurement.distribution.volume.d50);
    EXPECT_EQ(
        at(image, layout.xOfSize(*measurement.distribution.number.d50), layout.yOfCumulative(0.5)),
        chartColours::numberCurve);
    EXPECT_EQ(
        at(image, layout.xOfSize(*measurement.distribution.volume.d50), layout.yOfCumulative(0.5)),
        chartColours::volumeCurve);
}

TEST_P(SizeChartProbes, WithoutAMeasurementShowsOnlyItsText)
{
    const QImage image = paint(nullptr);
    int bars = 0;
    int text = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            bars += pixel == chartColours::countBars || pixel == chartColours::volumeBars;
            text += qGray(pixel) < 100;
        }
    EXPECT_EQ(bars, 0);
    EXPECT_GT(text, 20); // "No measurement"
    EXPECT_EQ(image.pixel(0, 0) | 0xff000000u, chartColours::background);
}

INSTANTIATE_TEST_SUITE_P(Scales, SizeChartProbes,
    ::testing::Values(ChartCase {"At100Percent", {800, 450}, 1.0},
        ChartCase {"At200Percent", {800, 450}, 2.0}, ChartCase {"Small", {620, 260}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CumulativeCurves, StepAtEachSizeAndReachOne)
{
    const CumulativeCurves curves = CumulativeCurves::of(squareMeasurement({2, 4, 4}));
    const double small = std::sqrt(16 / std::numbers::pi);
    EXPECT_EQ(curves.q0At(1), 0);
    EXPECT_NEAR(curves.q0At(small), 1 / 3.0, 1e-12);
    EXPECT_NEAR(curves.q0At(5), 1, 1e-12);
    const double v2 = std::pow(small, 3);
    const double v4 = std::pow(std::sqrt(64 / std::numbers::pi), 3);
    EXPECT_NEAR(curves.q3At(small), v2 / (v2 + 2 * v4), 1e-12);
    EXPECT_NEAR(curves.q3At(100), 1, 1e-12);
}

} // namespace
} // namespace qel::test
