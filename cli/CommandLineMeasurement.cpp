/*
 * Runs one measurement per call and turns what the run hands back into either a result or the
 * message that stopped it. The options become run inputs once, at construction, so later images
 * share them, along with the analyser and the display. A fresh front end for each call collects
 * the message, table and report, so none of these carries over to the next image.
 */
#include "cli/CommandLineMeasurement.h"

#include "cli/ParticleTable.h"

#include <QLocale>

#include <memory>
#include <optional>

namespace qel::cli {

namespace {

// Keeps the first message (the run ends after it), the particle table when it is wanted and
// the report.
class CommandLineFrontEnd final : public MeasurementFrontEnd {
public:
    CommandLineFrontEnd(bool wantsTable, SizeMeasurement* sizes)
        : m_wantsTable(wantsTable)
        , m_sizes(sizes)
    {
    }

    void message(const MeasurementMessage& message) override
    {
        if (!failure)
            failure = message.prompt;
    }
    void thresholdTextWritten(const std::string&) override { }
    void particlesFound(const QelBlobResults& results) override
    {
        // A size measurement takes precedence: its table is stored even when no particle table was
        // asked for.
        if (m_sizes) {
            m_sizes->particlesFound(results);
            measured.table = m_sizes->particleTable();
        } else if (m_wantsTable) {
            measured.table = particleTable(results);
        }
    }
    void reportWritten(const std::string& text) override { measured.report = text; }

    std::optional<std::string> failure;
    Measured measured;

private:
    bool m_wantsTable;
    SizeMeasurement* m_sizes;
};

MeasurementInputs inputsOf(const MeasureOptions& options)
{
    MeasurementInputs inputs;
    inputs.divisions = options.divisions;
    inputs.minimumArea = options.minimumArea;
    inputs.maximumArea = options.maximumArea;
    inputs.objectColor = options.whiteObjects ? "WHITE" : "BLACK";
    // The arrange number is an index into the flags and must lie within them; only that one flag
    // is set here, so 0 selects the first.
    inputs.arrangeSelected[std::size_t(options.arrange)] = true;
    inputs.windowTouch = options.windowTouch;
    inputs.threshold = options.threshold;
    inputs.decimalSeparator = QLocale().decimalPoint().toStdString();
    return inputs;
}

} // namespace

CommandLineMeasurement::CommandLineMeasurement(
    const MeasureOptions& options, OverlayCanvas::TwoLevelPicture twoLevel)
    : m_inputs(inputsOf(options))
    , m_processArea(options.processArea)
    , m_wantsTable(options.particlesPath.has_value())
    , m_display(options.overlayPath.has_value(), twoLevel)
{
    m_analyser.setMemoryBudget(options.memoryLimit);
}

std::variant<Measured, MeasurementStopped> CommandLineMeasurement::measure(
    QelImage& original, SizeMeasurement* sizes, QelImage* binary)
{
    MeasurementComponents components {m_display, original, binary ? *binary : m_binary, m_binarizer,
        m_analyser, m_counter, [] { return std::make_unique<QelBlobResults>(); }};
    CommandLineFrontEnd frontEnd(m_wantsTable, sizes);
    const MeasurementEnd end = runMeasurement(m_inputs, m_processArea, components, frontEnd);
    // A message is looked at before the end state, so its specific text wins over the general one
    // below; a failure of the sizes is looked at only once the report was made.
    if (frontEnd.failure)
        return MeasurementStopped {*frontEnd.failure};
    if (end != MeasurementEnd::Reported)
        return MeasurementStopped {"The report could not be made."};
    if (sizes && sizes->failure())
        return MeasurementStopped {*sizes->failure()};
    return std::move(frontEnd.measured);
}

} // namespace qel::cli
