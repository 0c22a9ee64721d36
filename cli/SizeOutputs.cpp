/*
 * Measures the kept particles once and serves both size outputs from the result. particlesFound
 * walks the collection, stores measures and areas side by side and builds the table; json later
 * combines these with the options and the scale into a document. The caller therefore runs
 * particlesFound first and looks at failure before using either output.
 */
#include "cli/SizeOutputs.h"

#include "cli/ParticleTable.h"
#include "measurement/AreaClasses.h"
#include "measurement/MeasurementJson.h"
#include "measurement/MeasurementParameters.h"
#include "measurement/ParticleCsv.h"
#include "measurement/ParticleSizeDistribution.h"

#include <new>
#include <stdexcept>

namespace qel::cli {

// The options are held by reference and must outlive this object; the scale is its own.
SizeMeasurement::SizeMeasurement(const MeasureOptions& options, std::optional<Calibration> scale)
    : m_options(options)
    , m_scale(std::move(scale))
{
}

bool SizeMeasurement::isWanted(const MeasureOptions& options)
{
    return options.particlesPath || options.sizes.jsonPath;
}

void SizeMeasurement::particlesFound(const QelBlobResults& results) noexcept
{
    // An exception leaving a noexcept function would end the process, so it is turned into a
    // message. The measures may then be incomplete.
    try {
        m_measures.clear();
        m_areas.clear();
        const ParticleMeasureOptions measureOptions {m_options.sizes.fillHoles};
        const std::optional<double> scale
            = m_scale ? std::optional<double>(m_scale->micrometresPerPixel) : std::nullopt;
        const bool wantsTable = m_options.particlesPath.has_value();
        std::vector<std::string> rowEnds;
        const std::int32_t count = results.Count();
        m_measures.reserve(std::size_t(count));
        if (wantsTable)
            rowEnds.resize(std::size_t(count));
        // `rowEnds` keeps the collection's positions while `m_measures` closes the gaps: if item 1
        // of 3 cannot be read, there are 2 measures but 3 row ends, the middle one empty.
        for (std::int32_t i = 0; i < count; ++i) {
            const BlobResult* result = nullptr;
            try {
                result = &results.Item(i);
            } catch (const std::out_of_range&) {
                continue; // left out, as the table leaves it out
            }
            m_measures.push_back(m_measurer.measure(results.runsOf(*result), measureOptions));
            m_areas.push_back(result->area);
            if (wantsTable)
                rowEnds[std::size_t(i)] = particleMeasureFields(m_measures.back(), scale);
        }
        if (wantsTable)
            m_table = qel::cli::particleTable(
                results, particleMeasureHeader(scale.has_value()), rowEnds);
    } catch (const std::exception&) {
        m_failure = "out of memory: the particle measures could not be made";
    }
}

std::string SizeMeasurement::json(const std::string& file, std::int64_t width, std::int64_t height,
    const BlobAnalyser::RejectedCounts& rejected) const
{
    const MeasureOptions& o = m_options;
    MeasurementDocument document;
    document.file = file;
    document.width = width;
    document.height = height;
    document.version = QEL_VERSION;
    MeasurementSettings& settings = document.settings;
    // The document shows the threshold after clamping, which may differ from the number given.
    settings.threshold = clampThreshold(o.threshold).value;
    settings.divisions = o.divisions;
    settings.minimumArea = o.minimumArea;
    settings.maximumArea = o.maximumArea;
    settings.objectColor = o.whiteObjects ? "WHITE" : "BLACK";
    settings.arrange = o.arrange;
    settings.windowTouch = o.windowTouch;
    // For a whole image the setting stays empty, so no corner values are reported.
    if (!o.processArea.isWholeImage())
        settings.processArea = std::array<double, 4> {
            o.processArea.X1(), o.processArea.Y1(), o.processArea.X2(), o.processArea.Y2()};
    settings.fillHoles = o.sizes.fillHoles;
    settings.edgeCorrection = o.sizes.edgeCorrection;
    document.scale = m_scale;
    // Counts the particles measured, so results left out in particlesFound are not included.
    document.count = std::int64_t(m_measures.size());
    // The specified classes, as the report counts them (parameters the workstation refuses
    // never get this far).
    if (o.divisions > 0)
        document.classes
            = countByClass(classBoundaries(o.divisions, o.minimumArea, o.maximumArea), m_areas);
    document.rejected = {rejected.belowMinimum, rejected.aboveMaximum, rejected.touching};

    ParticleDistributionOptions distribution;
    // Without a scale this stays unset and the distribution is in pixels.
    if (m_scale)
        distribution.micrometresPerPixel = m_scale->micrometresPerPixel;
    if (o.sizes.edgeCorrection) {
        // The window's edges are inclusive pixel positions, hence the + 1: left 10 and right 19
        // make a width of 10.
        const PixelWindow window = pixelWindowOf(o.processArea, int(width), int(height));
        distribution.edgeCorrectionWindow
            = ParticleDistributionOptions::Window {std::int64_t(window.right) - window.left + 1,
                std::int64_t(window.bottom) - window.top + 1};
    }
    if (o.sizes.geometricClasses)
        distribution.geometricClasses = *o.sizes.geometricClasses;
    document.distribution = particleSizeDistribution(m_measures, distribution);
    return measurementJson(document);
}

} // namespace qel::cli
