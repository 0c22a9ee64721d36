/*
 * Holds ImageMeasurer to the results of runMeasurement for the same picture and settings.
 * workstationRun translates the options into the run's inputs, builds its components and collects
 * what it reports through ReferenceFrontEnd; the tests then compare that record with the
 * measurer's result. The first line of a report is a measured time that differs from run to run,
 * so withoutTime removes it before texts are compared. Further tests feed in rows with padding,
 * 16-bit, two-level and unsupported pixels, and recompute the size distribution from the
 * particles.
 */
#include "measurement/ImageMeasurement.h"

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/SteadyClockCounter.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"
#include "measurement/MeasurementParameters.h"
#include "measurement/MeasurementRun.h"
#include "measurement/ParticleSizeDistribution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace qel {
namespace {

// QEL_SOURCE_DIR has to be defined by the build as a string literal; the samples are read from the
// source tree, whatever the working directory.
const std::string samplesFolder = std::string(QEL_SOURCE_DIR) + "/samples/";

// The reader reports failure through GetLastError, not through LoadImage. A function that returns
// a value cannot use ASSERT, so a failed load is recorded here and the test goes on with the image
// as it is.
ImageData loadSample(const std::string& name)
{
    MemoryImage image;
    BmpFileAccess reader;
    reader.FilePath(samplesFolder + name);
    reader.LoadImage(image);
    std::int32_t code = 0;
    reader.GetLastError(code);
    EXPECT_EQ(code, 0) << name;
    return image.data();
}

// The report without its first line (the measured time).
std::string withoutTime(const std::string& report)
{
    // Lines end in CR LF, so the rest starts two characters after the match. A text without a line
    // end comes back whole.
    const auto end = report.find("\r\n");
    return end == std::string::npos ? report : report.substr(end + 2);
}

// The workstation's own path: runMeasurement on the 8-bit original, whose binarization the
// run does itself with the threshold binarizer.
struct WorkstationRun {
    std::string report;
    // Empty when the run gave no message, which the tests take as success.
    std::optional<std::string> failure;
    std::vector<BlobResult> particles;
};

// Records what a run tells its front end. It writes into a WorkstationRun that it does not own,
// which must therefore outlive it.
class ReferenceFrontEnd final : public MeasurementFrontEnd {
public:
    explicit ReferenceFrontEnd(WorkstationRun& run)
        : m_run(run)
    {
    }
    void message(const MeasurementMessage& message) override
    {
        // Only the first message is kept, so a later one cannot hide the reason that came first.
        if (!m_run.failure)
            m_run.failure = message.prompt;
    }
    void thresholdTextWritten(const std::string&) override { }
    void particlesFound(const QelBlobResults& results) override
    {
        // Items are counted from 0 here, while the measurer numbers its particles from 1; the
        // comparison below allows for that.
        for (std::int32_t i = 0; i < results.Count(); ++i)
            m_run.particles.push_back(results.Item(i));
    }
    void reportWritten(const std::string& text) override { m_run.report = text; }

private:
    WorkstationRun& m_run;
};

// Runs the reference measurement on a copy of the settings. Scale, hole filling and edge
// correction are not passed on, so this path can vouch for the report, the areas, boxes and
// centroids, but not for the further measures or the distribution.
WorkstationRun workstationRun(const ImageData& grey, const ImageMeasurementOptions& options)
{
    MemoryImage original(grey);
    MemoryImage binary;
    SilentDisplay display;
    ThresholdBinarizer binarizer;
    BlobAnalyser analyser;
    SteadyClockCounter counter;
    // The last component is a factory, from which the run gets its result lists.
    MeasurementComponents components {display, original, binary, binarizer, analyser, counter,
        [] { return std::make_unique<QelBlobResults>(); }};
    MeasurementInputs inputs;
    inputs.divisions = options.divisions;
    inputs.minimumArea = options.minimumArea;
    inputs.maximumArea = options.maximumArea;
    inputs.objectColor = options.whiteObjects ? "WHITE" : "BLACK";
    // The arrangement is a row of flags of which one is set; options.arrange is used as the index
    // and must lie within the array.
    inputs.arrangeSelected[std::size_t(options.arrange)] = true;
    inputs.windowTouch = options.windowTouch;
    // The threshold goes in as given, even 300 or -4, so that the clamping compared in the tests
    // is the run's own.
    inputs.threshold = options.threshold;
    WorkstationRun run;
    ReferenceFrontEnd frontEnd(run);
    runMeasurement(inputs, options.processArea, components, frontEnd);
    return run;
}

// Stores the corners as given, without ordering them, so a case can pass a rectangle drawn from
// right to left.
QelRect rectangle(double x1, double y1, double x2, double y2)
{
    QelRect rect;
    rect.X1(x1);
    rect.Y1(y1);
    rect.X2(x2);
    rect.Y2(y2);
    return rect;
}

// One comparison of the two paths. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct SettingsCase {
    const char* name;
    const char* sample;
    ImageMeasurementOptions options;
};

// Builds options that differ from the defaults only in what `change` sets, so a case shows just
// the settings it is about. A plain function pointer is enough because the lambdas capture
// nothing.
ImageMeasurementOptions with(void (*change)(ImageMeasurementOptions&))
{
    ImageMeasurementOptions options;
    change(options);
    return options;
}

class SameAsWorkstation : public ::testing::TestWithParam<SettingsCase> { };

// The report, the count and the particles are the workstation's, whatever the settings.
TEST_P(SameAsWorkstation, ReportAndParticles)
{
    const SettingsCase& c = GetParam();
    const ImageData grey = loadSample(c.sample);
    const WorkstationRun expected = workstationRun(grey, c.options);
    ImageMeasurer measurer(c.options);
    const ImageMeasurementResult result = measurer.measure(grey);

    // Compares the optionals themselves: both paths must succeed, or both must refuse with the
    // same text. A refused case ends after this, having no report or particles to compare.
    ASSERT_EQ(result.failure, expected.failure);
    if (expected.failure)
        return;
    EXPECT_EQ(withoutTime(result.report), withoutTime(expected.report));
    // The time line is left out of the comparison above, so its seven-character start is checked
    // separately.
    EXPECT_EQ(result.report.substr(0, 7), "Time : ");
    // ASSERT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(result.particles.size(), expected.particles.size());
    EXPECT_EQ(result.count, std::int32_t(expected.particles.size()));
    for (std::size_t i = 0; i < expected.particles.size(); ++i) {
        const MeasuredParticle& p = result.particles[i];
        const BlobResult& e = expected.particles[i];
        EXPECT_EQ(p.number, std::int32_t(i + 1));
        EXPECT_EQ(p.area, e.area);
        EXPECT_EQ(p.left, e.left);
        EXPECT_EQ(p.top, e.top);
        EXPECT_EQ(p.right, e.right);
        EXPECT_EQ(p.bottom, e.bottom);
        // Centroids are compared exactly, not within a tolerance, so a change in the arithmetic
        // that moves only the last bit fails here.
        EXPECT_EQ(p.centroidX, e.centroidX);
        EXPECT_EQ(p.centroidY, e.centroidY);
    }
    // There is one class for each division asked for, whether or not a particle falls into it.
    EXPECT_EQ(std::int32_t(result.classes.size()), c.options.divisions);
}

INSTANTIATE_TEST_SUITE_P(Settings, SameAsWorkstation,
    ::testing::Values(SettingsCase {"Defaults", "powder_dark_on_light.bmp", {}},
        SettingsCase {"WhiteObjects", "powder_light_on_dark.bmp",
            with([](ImageMeasurementOptions& o) { o.whiteObjects = true; })},
        SettingsCase {"ThresholdClampedHigh", "powder_dark_on_light.bmp",
            with([](ImageMeasurementOptions& o) { o.threshold = 300; })},
        SettingsCase {
            "ThresholdClampedLow", "powder_dark_on_light.bmp", with([](ImageMeasurementOptions& o) {
                o.threshold = -4;
                o.whiteObjects = true;
            })},
        SettingsCase {"WindowTouchArrangeProcessArea", "powder_fine_clusters.bmp",
            with([](ImageMeasurementOptions& o) {
                o.windowTouch = true;
                o.arrange = 5;
                // x runs from 300 back to 40, so both paths must read a reversed rectangle in the
                // same way.
                o.processArea = rectangle(300, 20, 40, 400);
                o.divisions = 7;
                o.minimumArea = 2;
                o.maximumArea = 900;
            })},
        SettingsCase {"DivisionsRefused", "powder_coarse_uneven.bmp",
            with([](ImageMeasurementOptions& o) { o.divisions = 0; })},
        SettingsCase {
            "AreaLimitsRefused", "powder_coarse_uneven.bmp", with([](ImageMeasurementOptions& o) {
                // Equal limits are refused, not taken as a range of one area.
                o.minimumArea = 50;
                o.maximumArea = 50;
            })}),
    [](const auto& info) { return std::string(info.param.name); });

// Levels at the ends of the scale, where a threshold outside 0..255 is clamped: 300 keeps only
// level 255 white, as the workstation's clamp does.
TEST(ImageMeasurement, ThresholdIsClampedAsTheWorkstationClampsIt)
{
    ImageData grey(30, 10, 8, 0);
    // Each square covers 4 x 4 pixels, columns and rows 3 to 6 of its 10 x 10 tile, so black
    // surrounds it on all sides and the three cannot merge.
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 30; ++x)
            grey.row(y)[x] = (x % 10 >= 3 && x % 10 < 7 && y >= 3 && y < 7)
                ? std::uint8_t(253 + x / 10) // squares of levels 253, 254 and 255
                : 0;
    // 300 and 255 leave one square white and 254 leaves two. At -20 and 0 the background of level
    // 0 reaches the threshold as well, so the whole picture turns white.
    for (const std::int32_t threshold : {300, 255, 254, -20, 0}) {
        ImageMeasurementOptions options;
        options.threshold = threshold;
        options.whiteObjects = true;
        // With a lower limit of 1 the 16-pixel squares are not dropped as too small, whatever the
        // default is.
        options.minimumArea = 1;
        const ImageMeasurementResult result = ImageMeasurer(options).measure(grey);
        const WorkstationRun expected = workstationRun(grey, options);
        ASSERT_FALSE(result.failure) << threshold;
        EXPECT_EQ(withoutTime(result.report), withoutTime(expected.report)) << threshold;
        EXPECT_EQ(std::size_t(result.count), expected.particles.size()) << threshold;
    }
    ImageMeasurementOptions high;
    high.threshold = 300;
    high.whiteObjects = true;
    high.minimumArea = 1;
    // A fixed count, since the comparison above would also pass if both paths clamped wrongly in
    // the same way. Only the square of level 255, at x 23 to 26, remains.
    EXPECT_EQ(ImageMeasurer(high).measure(grey).count, 1);
}

TEST(ImageMeasurement, RefusedSettingsGiveTheWorkstationsMessage)
{
    ImageMeasurementOptions options;
    options.divisions = 0;
    ImageMeasurer measurer(options);
    const ImageMeasurementResult result = measurer.measure(loadSample("powder_dark_on_light.bmp"));
    ASSERT_TRUE(result.failure);
    // The expected text comes from the check itself, so this test does not depend on its wording.
    EXPECT_EQ(*result.failure, checkDivisions(0)->prompt);
}

// Rows read through their stride: padding after each row is never taken for pixels.
TEST(ImageMeasurement, ReadsRowsThroughTheirStride)
{
    const ImageData grey = loadSample("powder_coarse_uneven.bmp");
    // 13 extra bytes in each row: code that took the width for the stride would start the second
    // row 13 pixels too early, and the error would grow with every row.
    const std::ptrdiff_t stride = grey.width() + 13;
    // The padding is 0, which is black, so if it were read as pixels it would appear as dark
    // matter beside the image.
    std::vector<std::uint8_t> padded(std::size_t(stride) * std::size_t(grey.height()), 0);
    for (std::int32_t y = 0; y < grey.height(); ++y)
        std::memcpy(padded.data() + y * stride, grey.row(y), std::size_t(grey.width()));
    // One measurer serves both calls, so the second result must not depend on what the first left
    // behind.
    ImageMeasurer measurer({});
    const ImageMeasurementResult expected = measurer.measure(grey);
    const ImageMeasurementResult result
        = measurer.measure(GreyPixels {padded.data(), grey.width(), grey.height(), stride, 8});
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(withoutTime(result.report), withoutTime(expected.report));
    EXPECT_EQ(result.count, expected.count);
    // Two empty measurements would also agree, so at least one particle is required.
    EXPECT_GT(result.count, 0);
}

// A 16-bit image is thresholded on its own scale: the same measurement as the 8-bit image
// whose pixels are white exactly where the 16-bit level reaches the threshold.
TEST(ImageMeasurement, SixteenBitImagesAreThresholdedOnTheirOwnScale)
{
    const ImageData grey = loadSample("powder_dark_on_light.bmp");
    // 32769 is 0x8001 and the level below it 0x8000. Scaled down to 8 bits both would be 0x80, and
    // with their bytes swapped both would fall below the threshold; either way the particles would
    // vanish.
    constexpr std::uint16_t threshold = 32769;
    std::vector<std::uint16_t> deep(std::size_t(grey.width()) * std::size_t(grey.height()));
    ImageData twoLevels(grey.width(), grey.height(), 8, 0);
    for (std::int32_t y = 0; y < grey.height(); ++y) {
        for (std::int32_t x = 0; x < grey.width(); ++x) {
            // Around the threshold only the low byte tells the levels apart.
            const bool white = grey.row(y)[x] >= 128;
            // White pixels lie exactly at the threshold, so the test also requires that a level
            // equal to it counts as white.
            deep[std::size_t(y) * std::size_t(grey.width()) + std::size_t(x)]
                = white ? threshold : std::uint16_t(threshold - 1);
            twoLevels.row(y)[x] = white ? 255 : 0;
        }
    }
    ImageMeasurementOptions options;
    options.threshold = threshold;
    ImageMeasurer measurer(options);
    // The stride is given in bytes, hence twice the width for 16-bit pixels.
    const ImageMeasurementResult result = measurer.measure(GreyPixels {
        deep.data(), grey.width(), grey.height(), std::ptrdiff_t(grey.width() * 2), 16});
    // Default options will do here: any threshold from 1 to 255 separates levels 0 and 255 in the
    // same way.
    const WorkstationRun expected = workstationRun(twoLevels, {});
    ASSERT_FALSE(result.failure);
    // The threshold must come back as given, not clamped to the 0..255 of 8-bit images.
    EXPECT_EQ(result.threshold, threshold);
    EXPECT_EQ(result.sourceBitsPerPixel, 16);
    EXPECT_EQ(withoutTime(result.report), withoutTime(expected.report));
    EXPECT_EQ(std::size_t(result.count), expected.particles.size());
    EXPECT_GT(result.count, 0);
}

TEST(ImageMeasurement, TwoLevelImagesAreMeasuredAsTheyAre)
{
    ImageData grey = loadSample("powder_dark_on_light.bmp");
    MemoryImage original(grey);
    MemoryImage twoLevel;
    // The picture is split at 90 beforehand, and the second measurement below applies 90 to the
    // grey original, so both start from the same black and white pixels.
    ThresholdBinarizer().Binarize(original, twoLevel, 90);
    ImageMeasurementOptions options;
    options.threshold = 250; // not applied to a two-level image
    const ImageMeasurementResult result = ImageMeasurer(options).measure(twoLevel.data());
    options.threshold = 90;
    const ImageMeasurementResult expected = ImageMeasurer(options).measure(grey);
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(withoutTime(result.report), withoutTime(expected.report));
}

TEST(ImageMeasurement, OtherDepthsGiveTheImageMessage)
{
    ImageMeasurer measurer({});
    const ImageMeasurementResult colour = measurer.measure(ImageData(8, 6, 24, 1));
    ASSERT_TRUE(colour.failure);
    EXPECT_EQ(*colour.failure, imageDepthMessage().prompt);
    // A refused image still reports its size, so the caller can say which picture it was.
    EXPECT_EQ(colour.width, 8);
    EXPECT_EQ(colour.height, 6);
    const std::uint8_t pixels[4] = {};
    // The overload for raw pixels has its own depth value to check: 12 bits is refused with the
    // same message as a colour image.
    const ImageMeasurementResult odd = measurer.measure(GreyPixels {pixels, 2, 2, 2, 12});
    ASSERT_TRUE(odd.failure);
    EXPECT_EQ(*odd.failure, imageDepthMessage().prompt);
}

// The particles carry their measures and the distribution is theirs, in micrometres with a
// scale; the edge correction weights them only with Window touch.
TEST(ImageMeasurement, MeasuresAndDistributionOfTheKeptParticles)
{
    const ImageData grey = loadSample("powder_coarse_uneven.bmp");
    ImageMeasurementOptions options;
    options.maximumArea = 5000;
    options.windowTouch = true;
    options.edgeCorrection = true;
    options.fillHoles = true;
    options.scale = Calibration {0.5, CalibrationMethod::Entered, "", ""};
    const ImageMeasurementResult result = ImageMeasurer(options).measure(grey);
    ASSERT_FALSE(result.failure);
    ASSERT_GT(result.count, 0);

    std::vector<ParticleMeasures> measures;
    for (const MeasuredParticle& p : result.particles) {
        // Right and bottom are the last pixels inside the particle, hence the 1: columns 10 to 14
        // make a width of 5. The measures stay in pixels although a scale is set.
        EXPECT_EQ(p.measures.boxWidth, p.right - p.left + 1);
        EXPECT_EQ(p.measures.boxHeight, p.bottom - p.top + 1);
        EXPECT_GE(p.measures.area, p.area); // holes filled
        EXPECT_GT(p.measures.feretMax, 0);
        measures.push_back(p.measures);
    }
    // The distribution is computed again from the measures just collected, with the same scale of
    // 0.5. The window is the whole image because no process area was set.
    ParticleDistributionOptions distribution;
    distribution.micrometresPerPixel = 0.5;
    distribution.edgeCorrectionWindow
        = ParticleDistributionOptions::Window {grey.width(), grey.height()};
    const SizeDistribution expected = particleSizeDistribution(measures, distribution);
    EXPECT_EQ(result.distribution.count, result.count);
    // Exact equality holds only if the measurer passes on the same measures, scale and window, so
    // an option lost on the way shows here.
    EXPECT_EQ(result.distribution.number.d50, expected.number.d50);
    EXPECT_EQ(result.distribution.volume.d90, expected.volume.d90);
    EXPECT_EQ(result.distribution.volume.d43, expected.volume.d43);
    // With the edge correction in force there is one weight for each particle.
    EXPECT_EQ(result.sample.weights.size(), result.particles.size());

    // edgeCorrection stays on, so the missing weights below come from windowTouch alone.
    options.windowTouch = false;
    const ImageMeasurementResult untouched = ImageMeasurer(options).measure(grey);
    ASSERT_FALSE(untouched.failure);
    EXPECT_TRUE(untouched.sample.weights.empty());
}

} // namespace
} // namespace qel
