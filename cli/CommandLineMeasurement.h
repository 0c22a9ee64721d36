#pragma once

#include "cli/CommandLine.h"
#include "cli/OverlayCanvas.h"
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

// Execute's measurement with the options of the command line, on images the caller provides:
// runMeasurement with the real binarizer, analyser and counter, which it keeps from one image to
// the next (the analyser reuses its working buffers), and a display that draws nothing.
class CommandLineMeasurement {
public:
    explicit CommandLineMeasurement(const MeasureOptions& options);

    // The report of one measurement of `original` (the text Execute writes into the result box),
    // or the first message of the run.
    std::variant<std::string, MeasurementStopped> measure(QelImage& original);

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
