#pragma once

#include "cli/CommandLine.h"
#include "cli/OverlayCanvas.h"
#include "cli/SizeOutputs.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/SteadyClockCounter.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"
#include "measurement/MeasurementRun.h"

#include <string>
#include <variant>

namespace qel::cli {

// Why a measurement gave no report: the message that stopped it, for standard error.
struct MeasurementStopped {
    std::string message;
};

// What one measurement gave: the report (the text Execute writes into the result box) and, when
// the options ask for a particle table (--particles), the table of the kept particles.
struct Measured {
    std::string report;
    std::string table;
};

// Execute's measurement with the options of the command line, on images the caller provides:
// runMeasurement with the real binarizer, analyser (within --memory-limit) and counter, which it
// keeps from one image to the next (the analyser reuses its working buffers), and a display
// that draws only when the options ask for an overlay (--overlay). The command line's side of
// the run: the first message stops it, the threshold box does not exist.
class CommandLineMeasurement {
public:
    // `twoLevel`: how the overlay holds the two-level image it is given (see OverlayCanvas);
    // Borrowed asks the caller to keep the images it measures alive and unchanged until their
    // overlay is composed.
    explicit CommandLineMeasurement(const MeasureOptions& options,
        OverlayCanvas::TwoLevelPicture twoLevel = OverlayCanvas::TwoLevelPicture::Copied);

    // One measurement of `original`, or the first message of the run. `sizes`, when given,
    // measures the kept particles, and the particle table is then its table.
    // `binary` receives the two-level image (null: the measurement's own); a two-level
    // original may be its own binary image, so that it is held once.
    std::variant<Measured, MeasurementStopped> measure(
        QelImage& original, SizeMeasurement* sizes = nullptr, QelImage* binary = nullptr);

    // The display as the last measurement left it (the overlay's picture and drawings).
    const OverlayCanvas& overlay() const { return m_display; }
    // The particles the last measurement left out, by reason.
    const BlobAnalyser::RejectedCounts& rejected() const { return m_analyser.rejected(); }

private:
    MeasurementInputs m_inputs;
    QelRect m_processArea;
    bool m_wantsTable;
    OverlayCanvas m_display;
    MemoryImage m_binary;
    ThresholdBinarizer m_binarizer;
    BlobAnalyser m_analyser;
    SteadyClockCounter m_counter;
};

} // namespace qel::cli
