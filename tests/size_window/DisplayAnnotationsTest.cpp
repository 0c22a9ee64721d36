// Particle numbers and the scale bar over the display, from the display's right-click menu.
#include "tests/size_window/SizeWindowTesting.h"

#include "sizewindow/DisplayAnnotations.h"
#include "sizewindow/ScaleBar.h"

#include <QImage>
#include <QLineEdit>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// The tests check the scale bar's length as plain arithmetic, then what the annotations paint on a
// real workstation and over a bare widget. Painting is checked by rendering the overlay alone into
// a transparent image and counting dark, nearly opaque pixels, so the picture underneath cannot be
// mistaken for a number or a bar. On the workstation the context menu switches the annotations on
// and off, Execute supplies the particles and Clear removes their numbers.
struct BarCase {
    const char* name;
    int imageWidth;
    // Micrometres per pixel; with nothing here the bar is measured and labelled in pixels.
    std::optional<double> scale;
    double length;
    // The length divided by the scale: 20 µm at 0.5 µm per pixel is 40 image pixels.
    double pixels;
    const char* label;
};

void PrintTo(const BarCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScaleBarLength : public ::testing::TestWithParam<BarCase> { };

TEST_P(ScaleBarLength, IsTheLongestRoundLengthWithinAFifthOfTheImage)
{
    const BarCase& c = GetParam();
    const ScaleBar bar = scaleBarFor(c.imageWidth, c.scale);
    EXPECT_DOUBLE_EQ(bar.length, c.length);
    EXPECT_DOUBLE_EQ(bar.pixels, c.pixels);
    EXPECT_EQ(bar.label, QString::fromUtf8(c.label));
}

// Lengths step through 1, 2 and 5 times powers of ten. A fifth of 24 pixels is 4.8, so 5 is too
// long and 2 is taken; a fifth of 30 pixels at 2 µm each is 12 µm, giving 10 µm or 5 pixels.
// Reaching the limit exactly is allowed: 200 of 1000 pixels.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleBarLength,
    ::testing::Values(BarCase {"HalfMicrometre", 200, 0.5, 20, 40, "20 µm"},
        BarCase {"Pixels", 640, std::nullopt, 100, 100, "100 px"},
        BarCase {"ExactlyAFifth", 1000, 0.1, 20, 200, "20 µm"},
        BarCase {"JustBelowFive", 24, 1.0, 2, 2, "2 µm"},
        BarCase {"CoarseScale", 30, 2.0, 10, 5, "10 µm"},
        BarCase {"FineScale", 4096, 0.01, 5, 500, "5 µm"}),
    [](const auto& info) { return std::string(info.param.name); });

class DisplayAnnotationsOnTheWorkstation : public ::testing::Test {
protected:
    DisplayAnnotations& annotations() const
    {
        DisplayAnnotations* made = station.window->sizeWindow().annotations();
        EXPECT_NE(made, nullptr);
        return *made;
    }

    // What the annotations paint, alone, in device pixels.
    QImage painted() const
    {
        DisplayAnnotations& overlay = annotations();
        const double ratio = overlay.devicePixelRatioF();
        QImage image(overlay.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the overlay paints in its own widget coordinates while the image
        // keeps the full device resolution.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background and child widgets, which could
        // otherwise fill the transparent image.
        overlay.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    // The rectangle is in widget pixels and is scaled to the image's device pixels. Parts outside
    // the image are cut off, so a box beside a particle at the edge may be passed as it is.
    static int darkPixelsIn(const QImage& image, const QRect& logical)
    {
        const double ratio = image.devicePixelRatio();
        const QRect device(QPoint(int(logical.left() * ratio), int(logical.top() * ratio)),
            QPoint(int(logical.right() * ratio), int(logical.bottom() * ratio)));
        int dark = 0;
        for (int y = std::max(device.top(), 0); y <= std::min(device.bottom(), image.height() - 1);
             ++y)
            for (int x = std::max(device.left(), 0);
                 x <= std::min(device.right(), image.width() - 1); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // The comparison adds 1 or 0. Transparent pixels read as black, so the alpha test
                // is needed to keep unpainted places from counting as dark.
                dark += qAlpha(pixel) > 200 && qGray(pixel) < 80;
            }
        return dark;
    }

    RealWorkstation station;
};

TEST_F(DisplayAnnotationsOnTheWorkstation, OffByDefault)
{
    station.window->cmdExecute_Click();
    EXPECT_FALSE(annotations().isVisible());
    EXPECT_FALSE(annotations().numbersShown());
    EXPECT_FALSE(annotations().scaleBarShown());
    // Clicks have to pass through the overlay to the display below it.
    EXPECT_TRUE(annotations().testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(DisplayAnnotationsOnTheWorkstation, NumbersStandBesideTheKeptParticlesUntilClear)
{
    ASSERT_TRUE(chooseFromContextMenu(station.display(), u"Particle numbers"_s));
    EXPECT_TRUE(annotations().numbersShown());
    station.window->cmdExecute_Click();
    const QImage image = painted();
    const auto kept = station.kept();
    for (const DrawnParticle& particle : kept) {
        // One pixel to the right of the particle at its top row, where its number is expected to
        // begin.
        const QPointF corner = annotations().widgetPointOf(particle.right() + 1, particle.top);
        // Raised by half its height of 16, so the box has the particle's top row at its middle.
        const QRect beside(corner.toPoint() - QPoint(0, 8), QSize(24, 16));
        EXPECT_GT(darkPixelsIn(image, beside), 3) << "particle at " << particle.left;
    }
    // Nothing over the particles the filter left out (the first and the last).
    const DrawnParticle& tooSmall = station.particles.front();
    const QPointF at = annotations().widgetPointOf(tooSmall.right() + 1, tooSmall.top);
    EXPECT_EQ(darkPixelsIn(painted(), QRect(at.toPoint() - QPoint(0, 8), QSize(12, 16))), 0);

    // Clear removes the numbers although the menu choice was not switched off, so the whole
    // overlay is searched.
    station.window->cmdClear_Click();
    EXPECT_EQ(darkPixelsIn(painted(), annotations().rect()), 0);
}

TEST_F(DisplayAnnotationsOnTheWorkstation, NumbersShownAgainAreTheLastExecutes)
{
    ASSERT_TRUE(chooseFromContextMenu(station.display(), u"Particle numbers"_s));
    station.window->cmdExecute_Click();
    ASSERT_TRUE(chooseFromContextMenu(station.display(), u"Particle numbers"_s)); // off
    // The filter is narrowed while the numbers are hidden. Numbers kept from the first Execute
    // would show up again beside particles smaller than 100.
    station.window->ui.txtMinSize->setText(u"100"_s);
    station.window->cmdExecute_Click(); // while nobody looks: keeps 150, 299 and 300
    ASSERT_TRUE(chooseFromContextMenu(station.display(), u"Particle numbers"_s)); // on again
    const QImage image = painted();
    const auto kept = station.kept();
    for (const DrawnParticle& particle : kept) {
        const QPointF corner = annotations().widgetPointOf(particle.right() + 1, particle.top);
        const QRect beside(corner.toPoint() - QPoint(0, 8), QSize(12, 16));
        // The kept list still contains smaller particles from the station's own filter, so the
        // loop checks both that the right numbers are there and that the outdated ones are gone.
        if (particle.area >= 100)
            EXPECT_GT(darkPixelsIn(image, beside), 3) << "particle at " << particle.left;
        else
            EXPECT_EQ(darkPixelsIn(image, beside), 0) << "particle at " << particle.left;
    }
}

TEST_F(DisplayAnnotationsOnTheWorkstation, TheScaleBarHasItsLengthInTheImagesPixels)
{
    ASSERT_TRUE(chooseFromContextMenu(station.display(), u"Scale bar"_s));
    const auto bar = annotations().scaleBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->label, u"20 px"_s); // 200 pixels wide, no scale: 40 fits, 20 is round
    const QImage image = painted();
    // The bar's row: the longest run of dark pixels near the image's lower left corner.
    const QPointF origin = annotations().widgetPointOf(0, 60);
    // The distance between two mapped points gives the bar's width on the widget, wherever the
    // image lies within it.
    const double expected = annotations().widgetPointOf(bar->pixels, 60).x() - origin.x();
    const double ratio = image.devicePixelRatio();
    int longest = 0;
    // Only the 30 widget rows above the image's lower edge are searched, in device pixels.
    for (int y = int((origin.y() - 30) * ratio); y < int(origin.y() * ratio); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, std::max(y, 0));
            // A pixel that is not dark ends the run. The bar is the longest unbroken stretch in
            // these rows; the strokes of its label are shorter.
            run = (qAlpha(pixel) > 200 && qGray(pixel) < 80) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    // The run is converted back to widget pixels; two of them are allowed for rounding and soft
    // edges.
    EXPECT_NEAR(longest / ratio, expected, 2.0);
}

} // namespace
} // namespace qel::test

namespace qel::test {
namespace {

// Two particles whose numbers would go in the same place: the second one is left out, so the
// view shows exactly what it shows for the first alone.
TEST(DisplayAnnotations, ANumberThatWouldCoverAnotherIsLeftOut)
{
    QWidget display;
    display.resize(400, 200);
    DisplayAnnotations::Placement placement;
    // A 100 x 50 image over an area of 400 x 200, so one image pixel covers 4 widget pixels each
    // way.
    placement.imageArea = [] { return QRect(0, 0, 400, 200); };
    placement.imageSize = [] { return QSize(100, 50); };
    DisplayAnnotations annotations(display, std::move(placement));
    annotations.showNumbers(true);

    // The particles differ only in their left edge (10, then 11). The right edge and top are the
    // same, and these decide where a number goes, so the second number would cover the first.
    auto particlesEndingAt = [](int count) {
        auto store = std::make_shared<BlobResultStore>();
        for (int i = 0; i < count; ++i) {
            BlobResult result;
            result.left = 10 + i;
            result.right = 20;
            result.top = 10;
            result.bottom = 12;
            store->results.push_back(result);
        }
        return KeptParticles {std::move(store)};
    };
    // Counts over the whole overlay, so a second number drawn anywhere would raise the result.
    auto dark = [&] {
        const double ratio = annotations.devicePixelRatioF();
        QImage image(annotations.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        annotations.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 200 && qGray(image.pixel(x, y)) < 80;
        return count;
    };
    annotations.setParticles(particlesEndingAt(1));
    const int one = dark();
    // Makes sure that one number is really painted; otherwise the comparison at the end would also
    // hold for two empty images.
    ASSERT_GT(one, 3);
    annotations.setParticles(particlesEndingAt(2));
    EXPECT_EQ(dark(), one);
}

} // namespace
} // namespace qel::test
