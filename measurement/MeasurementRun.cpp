#include "measurement/MeasurementRun.h"

#include "measurement/AreaClasses.h"
#include "measurement/ReportText.h"
#include "support/Guards.h"

#include <optional>
#include <vector>

namespace qel {

namespace {

// The areas of the collection's results. A count that cannot be read gives no area; a result
// whose area cannot be read is left out.
std::vector<double> areasOf(const QelBlobResults& results)
{
    std::vector<double> areas;
    std::int32_t count = 0;
    if (!resumeOnError([&] { count = results.Count(); }))
        return areas;
    resumeOnError([&] { areas.reserve(std::size_t(std::max(count, 0))); });
    for (std::int32_t i = 0; i < count; ++i)
        resumeOnError([&] { areas.push_back(results.Item(i).area); });
    return areas;
}

MeasurementEnd runSteps(const MeasurementInputs& inputs, const QelRect& processArea,
    MeasurementComponents& components, MeasurementFrontEnd& frontEnd)
{
    // Declared first so that it is released last, after every step, on every path.
    std::unique_ptr<QelBlobResults> results;

    auto stop = [&](const MeasurementMessage& message) {
        resumeOnError([&] { frontEnd.message(message); });
        return MeasurementEnd::Stopped;
    };

    resumeOnError([&] { components.display.ClearDrawings(); });

    const std::int32_t divisions = inputs.divisions;
    if (const auto message = checkDivisions(divisions))
        return stop(*message);
    const std::int32_t minimumArea = inputs.minimumArea;
    const std::int32_t maximumArea = inputs.maximumArea;
    if (const auto message = checkAreaLimits(minimumArea, maximumArea))
        return stop(*message);

    // Without memory for the classes the report shows none of them.
    std::vector<std::int32_t> boundaries;
    std::vector<std::int32_t> counts;
    resumeOnError([&] {
        std::vector<std::int32_t> made(std::size_t(divisions), 0);
        boundaries = classBoundaries(divisions, minimumArea, maximumArea);
        counts = std::move(made);
    });

    QelBlob& analyser = components.analyser;
    resumeOnError([&] { analyser.MinArea(minimumArea); });
    resumeOnError([&] { analyser.MaxArea(maximumArea); });
    resumeOnError([&] { analyser.ObjectColor(inputs.objectColor == "BLACK" ? 0 : 1); });
    for (std::int32_t i = 0; i < std::int32_t(inputs.arrangeSelected.size()); ++i) {
        if (inputs.arrangeSelected[std::size_t(i)])
            resumeOnError([&] { analyser.Arrange(i); });
    }
    resumeOnError([&] { analyser.WindowTouch(inputs.windowTouch ? 1 : 0); });

    const ClampedThreshold threshold = clampThreshold(inputs.threshold);
    if (threshold.textWrittenBack)
        resumeOnError([&] { frontEnd.thresholdTextWritten(*threshold.textWrittenBack); });

    // A depth that cannot be read leaves the binarization as the step that runs next.
    std::optional<std::int32_t> bitsPerPixel;
    resumeOnError([&] { bitsPerPixel = components.original.BitsPerPixel(); });
    if (!bitsPerPixel || *bitsPerPixel == 8) {
        resumeOnError([&] {
            components.binarizer.Binarize(components.original, components.binary, threshold.value);
        });
    } else if (*bitsPerPixel == 1) {
        resumeOnError([&] { components.original.CopyTo(components.binary); });
    } else {
        return stop(imageDepthMessage());
    }

    QelDrawing& display = components.display;
    resumeOnError([&] { display.SetImage(components.binary); });
    resumeOnError([&] { analyser.SetWindow(processArea); });
    resumeOnError([&] { display.DrawColor(processAreaColor); });
    resumeOnError([&] { display.DrawObject(0, processArea); });

    // Each out-value is taken over only when its call returns, so a failed call leaves the
    // value it would have set as it was.
    std::int32_t detectionCount = 0;
    double milliseconds = 0;
    std::int32_t errorCode = 0;
    resumeOnError([&] { components.counter.Start(); });
    resumeOnError([&] {
        std::int32_t count = 0;
        analyser.Execute(components.binary, count);
        detectionCount = count;
    });
    resumeOnError([&] {
        double elapsed = 0;
        components.counter.GetTime(elapsed);
        milliseconds = elapsed;
    });
    resumeOnError([&] {
        std::int32_t code = 0;
        analyser.GetLastError(code);
        errorCode = code;
    });
    if (errorCode != 0)
        return stop(analyserErrorMessage(errorCode));

    resumeOnError([&] { display.DrawColor(particleColor); });
    resumeOnError([&] {
        results = components.newBlobResults();
        analyser.GetResults(0, *results);
    });
    resumeOnError([&] {
        if (results)
            display.DrawObject(0, *results);
    });

    resumeOnError([&] {
        const std::vector<double> areas = results ? areasOf(*results) : std::vector<double>();
        if (!boundaries.empty())
            counts = countByClass(boundaries, areas);
    });
    if (results)
        resumeOnError([&] { frontEnd.particlesFound(*results); });

    bool reported = false;
    resumeOnError([&] {
        frontEnd.reportWritten(
            reportText(milliseconds, detectionCount, boundaries, counts, inputs.decimalSeparator));
        reported = true;
    });
    return reported ? MeasurementEnd::Reported : MeasurementEnd::NoReport;
}

} // namespace

MeasurementEnd runMeasurement(const MeasurementInputs& inputs, const QelRect& processArea,
    MeasurementComponents& components, MeasurementFrontEnd& frontEnd) noexcept
{
    // Every step has its own guard; what is left between them (making a message text) can only
    // run out of memory, which ends the run without a report.
    try {
        return runSteps(inputs, processArea, components, frontEnd);
    } catch (...) {
        return MeasurementEnd::NoReport;
    }
}

} // namespace qel
