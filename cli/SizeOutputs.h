#pragma once

#include "cli/CommandLine.h"
#include "imaging/core/QelBlobResults.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "measurement/Calibration.h"
#include "measurement/ParticleMeasures.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::cli {

// The size outputs of one measurement: the per-particle table with its measure columns
// (--particles) and the JSON document (--json). The measures are made only when one of them
// is asked for, from the runs of the kept particles while their collection exists (see
// particlesFound), so that the measurement and its report are those of Execute without them.
class SizeMeasurement {
public:
    // `scale`: the calibration in force (see scaleInForce), nothing for sizes in pixels.
    SizeMeasurement(const MeasureOptions& options, std::optional<Calibration> scale);

    // Whether the options ask for any size output.
    static bool isWanted(const MeasureOptions& options);

    // Measures every kept particle, in numbering order, and makes the table when asked for; a
    // result that cannot be read is left out, as in the particle table. Called once per
    // measurement with the run's collection; throws nothing (see failure).
    void particlesFound(const QelBlobResults& results) noexcept;
    // Why the measures could not be made (out of memory), or nothing.
    const std::optional<std::string>& failure() const { return m_failure; }

    // The particle table: today's columns, then the measures in pixel units, then with a scale
    // the lengths in micrometres (see particleMeasureHeader). Empty before particlesFound.
    const std::string& particleTable() const { return m_table; }

    // The JSON document of the measurement of `file` (an image of width x height pixels), with
    // the particles the analyser left out. The distribution is over the ecd, in micrometres
    // with a scale; with --edge-correction each particle is weighted by the Miles-Lantuejoul
    // weight of its bounding box in the analysed window.
    std::string json(const std::string& file, std::int64_t width, std::int64_t height,
        const BlobAnalyser::RejectedCounts& rejected) const;

private:
    const MeasureOptions& m_options;
    std::optional<Calibration> m_scale;
    ParticleMeasurer m_measurer;
    std::vector<ParticleMeasures> m_measures;
    std::vector<double> m_areas; // the analyser's areas, for the specified class counts
    std::string m_table;
    std::optional<std::string> m_failure;
};

} // namespace qel::cli
