#include "cli/CommandLineMeasurement.h"

#include <QLocale>

#include <memory>
#include <optional>

namespace qel::cli {

namespace {

// Keeps the first message (the run ends after it) and the report.
class ReportCollector final : public MeasurementFrontEnd {
public:
    void message(const MeasurementMessage& message) override
    {
        if (!failure)
            failure = message.prompt;
    }
    void thresholdTextWritten(const std::string&) override { }
    void reportWritten(const std::string& text) override { report = text; }

    std::optional<std::string> failure;
    std::string report;
};

MeasurementInputs inputsOf(const MeasureOptions& options)
{
    MeasurementInputs inputs;
    inputs.divisions = options.divisions;
    inputs.minimumArea = options.minimumArea;
    inputs.maximumArea = options.maximumArea;
    inputs.objectColor = options.whiteObjects ? "WHITE" : "BLACK";
    inputs.arrangeSelected[std::size_t(options.arrange)] = true;
    inputs.windowTouch = options.windowTouch;
    inputs.threshold = options.threshold;
    inputs.decimalSeparator = QLocale().decimalPoint().toStdString();
    return inputs;
}

} // namespace

CommandLineMeasurement::CommandLineMeasurement(const MeasureOptions& options)
    : m_inputs(inputsOf(options))
    , m_processArea(options.processArea)
{
}

std::variant<std::string, MeasurementStopped> CommandLineMeasurement::measure(QelImage& original)
{
    MeasurementComponents components {m_display, original, m_binary, m_binarizer, m_analyser,
        m_counter, [] { return std::make_unique<QelBlobResults>(); }};
    ReportCollector collector;
    const MeasurementEnd end = runMeasurement(m_inputs, m_processArea, components, collector);
    if (collector.failure)
        return MeasurementStopped {*collector.failure};
    if (end != MeasurementEnd::Reported)
        return MeasurementStopped {"The report could not be made."};
    return std::move(collector.report);
}

} // namespace qel::cli
