#pragma once

#include "imaging/core/QelBlob.h"
#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelChangeImage.h"
#include "imaging/core/QelDrawing.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelPerformanceCounter.h"
#include "imaging/core/QelRect.h"
#include "measurement/MeasurementParameters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qel {

// What the operator entered, as the measurement reads it.
struct MeasurementInputs {
    std::int32_t divisions = 0; // number of classes N
    std::int32_t minimumArea = 0; // pixels
    std::int32_t maximumArea = 0; // pixels
    std::string objectColor; // "BLACK" selects black particles; any other text white ones
    std::array<bool, 8> arrangeSelected {}; // which numbering order is chosen
    bool windowTouch = false; // "Window touch" ticked
    std::int32_t threshold = 0; // before the clamp to 0..255
    std::string decimalSeparator = "."; // of the locale, for the time in the report
};

// The components one measurement uses, borrowed for the run.
struct MeasurementComponents {
    QelDrawing& display;
    QelImage& original;
    QelImage& binary;
    QelChangeImage& binarizer;
    QelBlob& analyser;
    QelPerformanceCounter& counter;
    // Makes the result collection of the run, which the run releases at its end.
    std::function<std::unique_ptr<QelBlobResults>()> newBlobResults;
};

// The side of the measurement that belongs to the front end (the window or the command line).
class MeasurementFrontEnd {
public:
    virtual ~MeasurementFrontEnd() = default;
    // Shows a message; the run ends after it.
    virtual void message(const MeasurementMessage& message) = 0;
    // The clamped threshold, written back into the threshold box.
    virtual void thresholdTextWritten(const std::string& text) = 0;
    // The particles found, while the collection still exists (just before the report).
    virtual void particlesFound(const QelBlobResults&) { }
    // The report that replaces the text of the result box.
    virtual void reportWritten(const std::string& text) = 0;
};

// How a run ended.
enum class MeasurementEnd {
    Reported, // the report was written
    Stopped, // a message stopped the run
    NoReport, // no report: writing it failed, or memory ran out between two steps
};

// Runs the measurement: the parameter checks, the area classes, the analyser settings, the
// threshold clamp, the image preparation by bits per pixel, the detection timed on its own,
// the drawings (the process area in red, the particles in blue), the counting and the report.
// Every step runs with resume on error: a step whose component call throws, or whose number
// does not fit, is skipped and the run goes on with the next step; no exception leaves the
// run. The result collection is released before the run returns, on every path.
MeasurementEnd runMeasurement(const MeasurementInputs& inputs, const QelRect& processArea,
    MeasurementComponents& components, MeasurementFrontEnd& frontEnd) noexcept;

// The colours of the drawings (red + 256 * green + 65536 * blue).
inline constexpr std::int32_t processAreaColor = 255; // red
inline constexpr std::int32_t particleColor = 16711680; // blue

} // namespace qel
