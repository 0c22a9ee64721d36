#pragma once

#include "cli/CommandLine.h"
#include "cli/OverlayCanvas.h"
#include "cli/SizeOutputs.h"
#include "imaging/core/BlobAnalyser.h"
#include "imaging/core/MemoryImage.h"
#include "imaging/core/SteadyClockCounter.h"
#include "imaging/core/ThresholdBinarizer.h"
#include "measurement/MeasurementRun.h"

#include <string>
#include <variant>

namespace qel::cli {

// Why a measurement gave no report: the message that stopped it, for standard error.
struct MeasurementStopped {
    std::string message;
};

// Execute's measurement with the options of the command line, on images the caller provides:
// runMeasurement with the real binarizer, analyser and counter, which it keeps from one image to
// the next (the analyser reuses its working buffers), and a display that draws nothing.
class CommandLineMeasurement {
public:
    explicit CommandLineMeasurement(const MeasureOptions& options);

    // The report of one measurement of `original` (the text Execute writes into the result box),
    // or the first message of the run. `sizes`, when given, measures the kept particles.
    std::variant<std::string, MeasurementStopped> measure(
        QelImage& original, SizeMeasurement* sizes = nullptr);
    // The particles the last measurement left out, by reason.
    const BlobAnalyser::RejectedCounts& rejected() const { return m_analyser.rejected(); }

private:
    MeasurementInputs m_inputs;
    QelRect m_processArea;
    OverlayCanvas m_display {false};
    MemoryImage m_binary;
    ThresholdBinarizer m_binarizer;
    BlobAnalyser m_analyser;
    SteadyClockCounter m_counter;
};

} // namespace qel::cli
