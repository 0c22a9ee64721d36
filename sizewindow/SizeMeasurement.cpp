/*
 * Measures the kept particles and converts the result into the forms that are exported.
 * measureSizes builds one SizeMeasurement from the run's context and particles; the document and
 * the CSV table are then derived from it without measuring again. The optional scale in the
 * context decides throughout between micrometres and pixels.
 */
#include "sizewindow/SizeMeasurement.h"

#include "measurement/ParticleCsv.h"
#include "measurement/ParticleSizeDistribution.h"

namespace qel {

std::optional<double> SizeMeasurement::micrometresPerPixel() const
{
    if (!context.scale)
        return std::nullopt;
    return context.scale->micrometresPerPixel;
}

std::string SizeMeasurement::unit() const
{
    return context.scale ? "um" : "px";
}

SizeMeasurement measureSizes(MeasurementContext context, KeptParticles kept)
{
    SizeMeasurement measurement;
    // The arguments are moved in first, and everything below reads them from the measurement,
    // because the parameters no longer hold their values.
    measurement.context = std::move(context);
    measurement.kept = std::move(kept);
    measurement.measures.reserve(measurement.kept.size());
    ParticleMeasurer measurer;
    const ParticleMeasureOptions options {.fillHoles = measurement.context.settings.fillHoles};
    // One entry is pushed for each kept particle in order, so measures[i] belongs to kept[i];
    // particleCsvOf relies on this pairing.
    for (std::size_t i = 0; i < measurement.kept.size(); ++i)
        measurement.measures.push_back(measurer.measure(measurement.kept.runsOf(i), options));

    ParticleDistributionOptions distribution;
    // Without a scale this stays empty, and the distribution is computed in pixels.
    distribution.micrometresPerPixel = measurement.micrometresPerPixel();
    measurement.distribution = particleSizeDistribution(measurement.measures, distribution);
    return measurement;
}

MeasurementDocument measurementDocumentOf(const SizeMeasurement& measurement)
{
    MeasurementDocument document;
    document.file = measurement.context.imageName;
    document.width = measurement.context.width;
    document.height = measurement.context.height;
    document.version = programVersion();
    document.settings = measurement.context.settings;
    document.scale = measurement.context.scale;
    document.count = std::int64_t(measurement.kept.size());
    document.classes = measurement.context.classes;
    if (measurement.context.rejected)
        document.rejected = *measurement.context.rejected;
    document.distribution = measurement.distribution;
    return document;
}

std::string particleCsvOf(const SizeMeasurement& measurement)
{
    const auto scale = measurement.micrometresPerPixel();
    std::string text = particleTableHeader(particleMeasureHeader(scale.has_value()));
    // Numbers in the table start at 1 while indexes start at 0: kept[0] is written as particle 1.
    // Header and fields get the same scale, so that their columns agree.
    for (std::size_t i = 0; i < measurement.kept.size(); ++i)
        appendParticleTableRow(text, std::int64_t(i + 1), measurement.kept[i],
            particleMeasureFields(measurement.measures[i], scale));
    return text;
}

std::string programVersion()
{
    return QEL_VERSION;
}

} // namespace qel
