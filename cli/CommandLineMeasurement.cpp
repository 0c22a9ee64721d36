#include "cli/CommandLineMeasurement.h"

#include <QLocale>

#include <memory>
#include <optional>

namespace qel::cli {

namespace {

// Keeps the first message (the run ends after it) and the report.
class ReportCollector final : public MeasurementFrontEnd {
public:
    explicit ReportCollector(SizeMeasurement* sizes)
        : m_sizes(sizes)
    {
    }
    void message(const MeasurementMessage& message) override
    {
        if (!failure)
            failure = message.prompt;
    }
    void thresholdTextWritten(const std::string&) override { }
    void reportWritten(const std::string& text) override { report = text; }
    void particlesFound(const QelBlobResults& results) override
    {
        if (m_sizes)
            m_sizes->particlesFound(results);
    }

    std::optional<std::string> failure;
    std::string report;

private:
    SizeMeasurement* m_sizes;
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

std::variant<std::string, MeasurementStopped> CommandLineMeasurement::measure(
    QelImage& original, SizeMeasurement* sizes)
{
    MeasurementComponents components {m_display, original, m_binary, m_binarizer, m_analyser,
        m_counter, [] { return std::make_unique<QelBlobResults>(); }};
    ReportCollector collector(sizes);
    const MeasurementEnd end = runMeasurement(m_inputs, m_processArea, components, collector);
    if (collector.failure)
        return MeasurementStopped {*collector.failure};
    if (end != MeasurementEnd::Reported)
        return MeasurementStopped {"The report could not be made."};
    if (sizes && sizes->failure())
        return MeasurementStopped {*sizes->failure()};
    return std::move(collector.report);
}

} // namespace qel::cli
