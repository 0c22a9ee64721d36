/*
 * Measures an image in memory by making it two-level and running the workstation's measurement on
 * it without a window. Both measure overloads prepare the two-level image and the result's header
 * fields, then hand the result to measureTwoLevel. There runMeasurement drives the shared
 * components and reports back through a MeasurementCollector, which writes particles, classes and
 * report into that same result. Only after a run without failure are the rejections and the size
 * distribution added. The components and image buffers are reused from one call to the next, so
 * calls on one measurer must not overlap.
 */
#include "measurement/ImageMeasurement.h"

#include "imaging/core/detection/BinarizeRow.h"
#include "measurement/AreaClasses.h"
#include "measurement/MeasurementParameters.h"
#include "measurement/MeasurementRun.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace qel {

namespace {

// The measurement's side of the run: the first message is the failure; the kept particles are
// measured while their collection exists; the report is kept.
class MeasurementCollector final : public MeasurementFrontEnd {
public:
    // Stores references only: options, measurer and result must outlive the collector, which is
    // why measureTwoLevel makes it on its stack for a single run.
    MeasurementCollector(const ImageMeasurementOptions& options, ParticleMeasurer& measurer,
        ImageMeasurementResult& result)
        : m_options(options)
        , m_measurer(measurer)
        , m_result(result)
    {
    }

    // Later messages are ignored, so the caller sees the one that came first.
    void message(const MeasurementMessage& message) override
    {
        if (!failure)
            failure = message.prompt;
    }
    void thresholdTextWritten(const std::string&) override { }
    void particlesFound(const QelBlobResults& results) override
    {
        // Lack of memory is recorded as the failure instead of being thrown through
        // runMeasurement. It replaces an earlier message, because the particle list may be
        // incomplete.
        try {
            collect(results);
        } catch (const std::bad_alloc&) {
            failure = "out of memory: the particle measures could not be made";
        }
    }
    void reportWritten(const std::string& text) override { m_result.report = text; }

    std::optional<std::string> failure;

private:
    // Copies what is needed out of each blob and measures its runs at once, since the results are
    // not kept after the callback. The areas are gathered alongside for the class counts.
    void collect(const QelBlobResults& results)
    {
        const std::int32_t count = results.Count();
        std::vector<double> areas;
        areas.reserve(std::size_t(count));
        m_result.particles.reserve(std::size_t(count));
        const ParticleMeasureOptions measureOptions {m_options.fillHoles};
        for (std::int32_t i = 0; i < count; ++i) {
            const BlobResult& blob = results.Item(i);
            MeasuredParticle particle;
            // Numbers start at 1 while the results are indexed from 0: item 0 is particle 1.
            particle.number = i + 1;
            particle.area = blob.area;
            particle.left = blob.left;
            particle.top = blob.top;
            particle.right = blob.right;
            particle.bottom = blob.bottom;
            particle.centroidX = blob.centroidX;
            particle.centroidY = blob.centroidY;
            particle.measures = m_measurer.measure(results.runsOf(blob), measureOptions);
            m_result.particles.push_back(particle);
            areas.push_back(blob.area);
        }
        // Set after the loop, so an allocation failing midway leaves the count untouched.
        m_result.count = count;
        m_result.classes = countByClass(
            classBoundaries(m_options.divisions, m_options.minimumArea, m_options.maximumArea),
            areas);
    }

    const ImageMeasurementOptions& m_options;
    ParticleMeasurer& m_measurer;
    ImageMeasurementResult& m_result;
};

// Translates the options into the form the workstation's run takes, where the colour is a word and
// the numbering order is one flag among several.
MeasurementInputs inputsOf(const ImageMeasurementOptions& options)
{
    MeasurementInputs inputs;
    inputs.divisions = options.divisions;
    inputs.minimumArea = options.minimumArea;
    inputs.maximumArea = options.maximumArea;
    inputs.objectColor = options.whiteObjects ? "WHITE" : "BLACK";
    // An order outside the array selects no flag at all instead of writing out of bounds.
    if (options.arrange >= 0 && options.arrange < std::int32_t(inputs.arrangeSelected.size()))
        inputs.arrangeSelected[std::size_t(options.arrange)] = true;
    inputs.windowTouch = options.windowTouch;
    inputs.threshold = options.threshold;
    inputs.decimalSeparator = options.decimalSeparator;
    return inputs;
}

// The report holds its four lines and one per class unless the classes could not be made.
bool hasEveryClass(const std::string& report, std::int32_t divisions)
{
    // Counts line ends, stepping 2 past each match because "\r\n" is two characters. With 20
    // divisions a complete report has 4 + 20 = 24 of them.
    std::size_t lines = 0;
    for (std::size_t at = report.find("\r\n"); at != std::string::npos;
         at = report.find("\r\n", at + 2))
        ++lines;
    return lines == 4 + std::size_t(divisions);
}

} // namespace

// Only sets bits and never clears one, hence the need for a zeroed row. The lowest bit is the
// leftmost pixel: x = 10 goes to byte 10 >> 3 = 1, bit 10 & 7 = 2, i.e. mask 4.
void binarizeRow16(
    const std::uint16_t* grey, std::uint8_t* packed, std::int32_t width, std::uint16_t threshold)
{
    for (std::int32_t x = 0; x < width; ++x) {
        if (grey[x] >= threshold)
            packed[x >> 3] = std::uint8_t(packed[x >> 3] | (1u << (x & 7)));
    }
}

// Builds the all -1 rectangle that stands for no restriction; it serves as the default of
// processArea.
QelRect ImageMeasurementOptions::wholeImage()
{
    QelRect whole;
    whole.X1(-1);
    whole.Y1(-1);
    whole.X2(-1);
    whole.Y2(-1);
    return whole;
}

// The analyser is configured once, here, from the stored options; they have no setter, so the two
// stay in step.
ImageMeasurer::ImageMeasurer(ImageMeasurementOptions options)
    : m_options(std::move(options))
{
    m_analyser.setMemoryBudget(m_options.memoryLimit);
    // With 0 threads the call is skipped and the analyser keeps its own choice.
    if (m_options.analysisThreads > 0)
        m_analyser.setStriping(m_options.analysisThreads, std::size_t(1) << 20);
}

// Thresholds the caller's rows into m_twoLevel and measures that. The depth is checked first,
// because it decides both the threshold's range and how a row is read.
ImageMeasurementResult ImageMeasurer::measure(const GreyPixels& image)
{
    ImageMeasurementResult result;
    result.width = image.width;
    result.height = image.height;
    result.sourceBitsPerPixel = image.bitsPerPixel;
    if (image.bitsPerPixel != 8 && image.bitsPerPixel != 16) {
        result.failure = imageDepthMessage().prompt;
        return result;
    }
    // Each depth has its own scale: 70000 becomes 65535 for a 16-bit image, while an 8-bit image
    // uses the workstation's clamp. The clamped value is what the casts to uint8_t and uint16_t
    // below rely on.
    result.threshold = image.bitsPerPixel == 8 ? clampThreshold(m_options.threshold).value
                                               : std::clamp(m_options.threshold, 0, 65535);
    ImageData& twoLevel = m_twoLevel.data();
    // reshape can fail for lack of memory or reject the dimensions; both become a failure in the
    // result instead of an exception.
    try {
        twoLevel.reshape(image.width, image.height, 1);
    } catch (const std::bad_alloc&) {
        result.failure = "out of memory: the two-level image could not be made";
        return result;
    } catch (const std::invalid_argument& refused) {
        result.failure = refused.what();
        return result;
    }
    twoLevel.setColorType(0);
    const auto* rows = static_cast<const std::uint8_t*>(image.pixels);
    for (std::int32_t y = 0; y < image.height; ++y) {
        // Stepped in bytes by the caller's stride, so rows may carry padding.
        const std::uint8_t* row = rows + y * image.rowStride;
        if (image.bitsPerPixel == 8)
            binarizeRow(row, twoLevel.row(y), image.width, std::uint8_t(result.threshold));
        else
            binarizeRow16(reinterpret_cast<const std::uint16_t*>(row), twoLevel.row(y), image.width,
                std::uint16_t(result.threshold));
    }
    return measureTwoLevel(std::move(result));
}

// Grey images take the other overload. A two-level image is not thresholded here, so the threshold
// is merely recorded in the result.
ImageMeasurementResult ImageMeasurer::measure(const ImageData& image)
{
    if (image.isGrey8())
        return measure(GreyPixels {
            image.bytes(), image.width(), image.height(), std::ptrdiff_t(image.stride()), 8});
    ImageMeasurementResult result;
    result.width = image.width();
    result.height = image.height();
    result.sourceBitsPerPixel = image.bitsPerPixel();
    if (image.bitsPerPixel() != 1) {
        result.failure = imageDepthMessage().prompt;
        return result;
    }
    result.threshold = clampThreshold(m_options.threshold).value;
    try {
        // Copied into the measurer's own image because the run works on m_twoLevel; the caller's
        // image stays as it is.
        m_twoLevel.data() = image;
    } catch (const std::bad_alloc&) {
        result.failure = "out of memory: the two-level image could not be made";
        return result;
    }
    return measureTwoLevel(std::move(result));
}

// Takes the result by value with its header filled in, completes it and returns it. m_twoLevel
// must already hold the image.
ImageMeasurementResult ImageMeasurer::measureTwoLevel(ImageMeasurementResult result)
{
    // The caller's display if one was set, otherwise the silent one; the run needs a display
    // either way.
    QelDrawing& display = m_drawOn ? *m_drawOn : m_display;
    MeasurementComponents components {display, m_twoLevel, m_binary, m_binarizer, m_analyser,
        m_counter, [] { return std::make_unique<QelBlobResults>(); }};
    MeasurementCollector collector(m_options, m_measurer, result);
    const MeasurementEnd end
        = runMeasurement(inputsOf(m_options), m_options.processArea, components, collector);
    // Checked before the end state, since a recorded message says more than the general text
    // below.
    if (collector.failure) {
        result.failure = collector.failure;
        return result;
    }
    if (end != MeasurementEnd::Reported) {
        result.failure = "The report could not be made.";
        return result;
    }
    // A run can end as reported and still lack class lines, so the report's length is checked
    // before the result counts as complete.
    if (!hasEveryClass(result.report, m_options.divisions)) {
        result.failure = "out of memory: the " + std::to_string(m_options.divisions)
            + " area classes could not be made";
        return result;
    }
    // Read right after the run, as the analyser is shared and the next image will use it again.
    result.rejected = m_analyser.rejected();

    ParticleDistributionOptions distribution;
    if (m_options.scale)
        distribution.micrometresPerPixel = m_options.scale->micrometresPerPixel;
    // The correction needs both options. The window's bounds are inclusive, hence the + 1: columns
    // 0 to 99 are 100 wide. Widening to 64 bits first keeps the subtraction from overflowing.
    if (m_options.edgeCorrection && m_options.windowTouch) {
        const PixelWindow window
            = pixelWindowOf(m_options.processArea, result.width, result.height);
        distribution.edgeCorrectionWindow
            = ParticleDistributionOptions::Window {std::int64_t(window.right) - window.left + 1,
                std::int64_t(window.bottom) - window.top + 1};
    }
    distribution.geometricClasses = m_options.geometricClasses;
    std::vector<ParticleMeasures> measures;
    measures.reserve(result.particles.size());
    for (const MeasuredParticle& particle : result.particles)
        measures.push_back(particle.measures);
    // Values the distribution refuses end as a failure with the refusal's own text, although the
    // report and particles are already filled in.
    try {
        result.sample = particleDistributionSample(measures, distribution);
        result.distribution = sizeDistribution(
            result.sample.sizes, result.sample.weights, distribution.geometricClasses);
    } catch (const std::invalid_argument& refused) {
        result.failure = refused.what();
    }
    return result;
}

} // namespace qel
