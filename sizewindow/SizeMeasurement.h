#pragma once

#include "measurement/Calibration.h"
#include "measurement/MeasurementJson.h"
#include "measurement/ParticleMeasures.h"
#include "measurement/SizeDistribution.h"
#include "sizewindow/KeptParticles.h"
#include "sizewindow/OtsuThreshold.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

// What the window knows about the run besides its particles.
struct MeasurementContext {
    std::string imageName; // the file the image came from, or what stands for it
    std::int64_t width = 0;
    std::int64_t height = 0;
    MeasurementSettings settings;
    std::vector<std::int32_t> classes; // the report's class counts
    std::optional<Calibration> scale; // the scale in force; nothing: sizes in pixels
    std::string scaleSource; // where the scale comes from (a file), for the operator
    std::string scaleProblem; // why a configured scale could not be used, or empty
    std::optional<GreyHistogram> greyLevels; // of the original image, when it is grey
    // The particles of the window the analyser left out, by reason; nothing when it did not
    // count them (the document then reports 0 for each).
    std::optional<RejectedParticles> rejected;
};

// The sizes of one Execute's kept particles: each one's measures (in numbering order, one per
// kept particle) and their distribution, with x = ecd in micrometres when a scale is set.
struct SizeMeasurement {
    MeasurementContext context;
    KeptParticles kept;
    std::vector<ParticleMeasures> measures;
    SizeDistribution distribution;

    std::optional<double> micrometresPerPixel() const;
    // "um" with a scale, "px" without, as the files write it; "µm" / "px" for the operator.
    std::string unit() const;
};

// Measures every kept particle from its runs (holes as they are) and computes the
// distribution over the default geometric classes. Throws only std::bad_alloc.
SizeMeasurement measureSizes(MeasurementContext context, KeptParticles kept);

// The document `qelmeasure --json` writes for the same measurement.
MeasurementDocument measurementDocumentOf(const SizeMeasurement& measurement);

// The particle table as `qelmeasure --particles` writes it (number, area, left, top, right,
// bottom, centroid_x, centroid_y), followed by the measure columns of particleMeasureHeader;
// RFC 4180, CR LF line ends.
std::string particleCsvOf(const SizeMeasurement& measurement);

// The program's version, as `qelmeasure --version` prints it.
std::string programVersion();

} // namespace qel
