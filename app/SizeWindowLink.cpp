/*
 * Carries each measurement from Execute to the size distribution window and keeps the scale they
 * share. A run calls executeStarting, particlesFound and executeEnded in that order; the result
 * then waits as pending until the window is visible, when it is completed with image data, class
 * counts and scale and handed over. Calibration changes rescale the measurement already shown
 * without a new run. In the other direction, clicks on the display select particles in the window,
 * and the window's selection is highlighted on the display.
 */
#include "app/SizeWindowLink.h"

#include "imaging/widgets/DisplayWidget.h"
#include "measurement/AreaClasses.h"
#include "sizewindow/CalibrationDialog.h"
#include "sizewindow/SizeChart.h"
#include "sizewindow/SizeWindow.h"

#include <QDate>
#include <QFileDialog>

#include <algorithm>

namespace qel {

namespace {

// The report's class counts, as runMeasurement counts them; none when they cannot be made.
std::vector<std::int32_t> classCountsOf(const MeasurementInputs& inputs, const KeptParticles& kept)
{
    if (inputs.divisions <= 0)
        return {};
    std::vector<double> areas;
    areas.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        areas.push_back(kept[i].area);
    return countByClass(
        classBoundaries(inputs.divisions, inputs.minimumArea, inputs.maximumArea), areas);
}

} // namespace

// Restates the raw inputs as the settings a run works with: the threshold is clamped first, and
// the arrange flags become one index.
MeasurementSettings measurementSettingsOf(
    const MeasurementInputs& inputs, const QelRect& processArea)
{
    MeasurementSettings settings;
    settings.threshold = clampThreshold(inputs.threshold).value;
    settings.divisions = inputs.divisions;
    settings.minimumArea = inputs.minimumArea;
    settings.maximumArea = inputs.maximumArea;
    settings.objectColor = inputs.objectColor;
    // The analyser is given every selected order in turn, so the last one is in force.
    for (std::size_t i = 0; i < inputs.arrangeSelected.size(); ++i) {
        // With orders 2 and 5 both selected, arrange is first 2 and then ends as 5.
        if (inputs.arrangeSelected[i])
            settings.arrange = std::int32_t(i);
    }
    settings.windowTouch = inputs.windowTouch;
    // A whole-image area leaves processArea unset, so a reader can tell it from a rectangle that
    // was chosen.
    if (!processArea.isWholeImage())
        settings.processArea = std::array<double, 4> {
            processArea.X1(), processArea.Y1(), processArea.X2(), processArea.Y2()};
    return settings;
}

SizeWindowLink::SizeWindowLink(QWidget& mainWindow, DisplayWidget* display, Sources sources)
    : QObject(&mainWindow)
    , m_mainWindow(mainWindow)
    , m_display(display)
    , m_sources(std::move(sources))
{
    // Held in a member, so the way of asking can be exchanged. m_window is read when the function
    // runs, since no window exists yet at construction.
    m_chooseCalibrationFile = [this] {
        return QFileDialog::getOpenFileName(m_window, QStringLiteral("Use Calibration File"),
            QString(), QStringLiteral("Calibration files (*.ini);;All files (*)"));
    };
    if (m_display) {
        connect(m_display, &DisplayWidget::imagePixelClicked, this, [this](QPoint pixel) {
            // Clicks on the display do nothing while the window is closed or was never opened.
            if (m_window && m_window->isVisible())
                m_window->selectParticleAt(pixel.x(), pixel.y());
        });
    }
}

void SizeWindowLink::open()
{
    // The window is made at the first opening and reused afterwards, so its signals are connected
    // once and not again at every opening.
    if (!m_window) {
        m_window = new SizeWindow(&m_mainWindow);
        connect(m_window, &SizeWindow::selectedParticlesChanged, this,
            &SizeWindowLink::highlightSelection);
        connect(m_window, &SizeWindow::calibrateRequested, this, &SizeWindowLink::calibrate);
        connect(m_window, &SizeWindow::useCalibrationFileRequested, this,
            &SizeWindowLink::chooseCalibrationFile);
    }
    showScale();
    m_window->open();
    showPending();
}

void SizeWindowLink::executeStarting()
{
    // Clears leftovers of an earlier run, so that a run which finds nothing cannot be paired with
    // old particles. What the window shows stays until the run ends.
    m_found.reset();
    dropPending();
}

void SizeWindowLink::particlesFound(const QelBlobResults& results)
{
    m_found = keptParticlesOf(results); // shares the store: no copy
}

void SizeWindowLink::executeEnded(MeasurementEnd end, const MeasurementInputs& inputs,
    const QelRect& processArea, std::optional<BlobRejections> rejected)
{
    // A run that stopped early, or reported without delivering particles, also empties the window,
    // so no older result stands beside it.
    if (end != MeasurementEnd::Reported || !m_found) {
        measurementCleared();
        return;
    }
    MeasurementContext context;
    context.imageName = m_imageName;
    context.settings = measurementSettingsOf(inputs, processArea);
    if (rejected)
        context.rejected = RejectedParticles {
            rejected->belowMinimum, rejected->aboveMaximum, rejected->touching};
    m_pending = std::move(*m_found);
    // Moving out of an optional leaves it engaged, so it is reset explicitly.
    m_found.reset();
    // The inputs are kept because the class counts are worked out later, when the operator may
    // have changed the controls.
    m_pendingInputs = inputs;
    m_pendingContext = std::move(context);
    // For a hidden window the work of measuring sizes is put off until open; a further run before
    // then replaces the pending result.
    if (m_window && m_window->isVisible())
        showPending();
}

// Both callers make sure that m_window exists, since it is used here unchecked.
void SizeWindowLink::showPending()
{
    if (!m_pendingContext)
        return;
    MeasurementContext context = std::move(*m_pendingContext);
    KeptParticles kept = std::move(m_pending);
    // Dropped before the remaining work: the moved-from context would still count as present, and
    // the next opening would show an emptied measurement.
    dropPending();
    try {
        const QSize size = m_sources.imageSize();
        context.width = size.width();
        context.height = size.height();
    } catch (...) {
        // no image to read: the size is left 0
    }
    try {
        if (m_sources.greyLevels)
            context.greyLevels = m_sources.greyLevels();
    } catch (...) {
        // no grey image to read: the histogram is left out
    }
    context.classes = classCountsOf(m_pendingInputs, kept);
    // The scale is taken now and not at the end of the run, so a calibration made while the result
    // was pending already applies.
    const ScaleInForce scale = scaleInForce();
    context.scale = scale.scale;
    context.scaleSource = scale.source;
    context.scaleProblem = scale.problem;
    auto measurement = std::make_shared<const SizeMeasurement>(
        measureSizes(std::move(context), std::move(kept)));
    m_window->showMeasurement(std::move(measurement));
}

void SizeWindowLink::dropPending()
{
    m_pendingContext.reset();
    m_pending = KeptParticles();
}

void SizeWindowLink::measurementCleared()
{
    m_found.reset();
    dropPending();
    if (m_window)
        m_window->showNoMeasurement();
}

void SizeWindowLink::imageReplaced(const std::string& name)
{
    // The name outlives the clearing below and labels every later run until the next image
    // arrives.
    m_imageName = name;
    measurementCleared();
}

void SizeWindowLink::configurationRead()
{
    m_configurationScale = readScaleInForce(m_sources.configurationFile().toStdString(), {});
    showScale();
}

ScaleInForce SizeWindowLink::scaleInForce() const
{
    // A chosen calibration file wins even when reading it gave no scale; its problem is then
    // reported instead of falling back to the configuration.
    return m_calibrationFileScale ? *m_calibrationFileScale : m_configurationScale;
}

void SizeWindowLink::calibrate()
{
    if (!m_window)
        return;
    CalibrationDialog dialog(m_sources.originalPicture(), m_sources.configurationFile(),
        QDate::currentDate().toString(Qt::ISODate), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Writing into the configuration file refreshes that scale; any other written file is taken up
    // as if the operator had chosen it.
    if (dialog.writtenFile() == m_sources.configurationFile()) {
        // The configuration's own scale changed; a chosen calibration file still wins.
        m_configurationScale = readScaleInForce(m_sources.configurationFile().toStdString(), {});
        showScale();
        rescaleShown();
    } else {
        useCalibrationFile(dialog.writtenFile());
    }
}

void SizeWindowLink::chooseCalibrationFile()
{
    const QString path = m_chooseCalibrationFile();
    if (!path.isEmpty())
        useCalibrationFile(path);
}

void SizeWindowLink::useCalibrationFile(const QString& path)
{
    // An empty path gives up the calibration file, and the configuration's scale is in force
    // again.
    if (path.isEmpty())
        m_calibrationFileScale.reset();
    else
        m_calibrationFileScale = readScaleInForce({}, path.toStdString());
    showScale();
    rescaleShown();
}

void SizeWindowLink::rescaleShown()
{
    if (!m_window || !m_window->measurement())
        return;
    const SizeMeasurement& shown = *m_window->measurement();
    // The shown measurement is const, so a copy of its context gets the three scale fields and a
    // new measurement is built from the same particles. Settings, counts and histogram carry over.
    MeasurementContext context = shown.context;
    const ScaleInForce inForce = scaleInForce();
    context.scale = inForce.scale;
    context.scaleSource = inForce.source;
    context.scaleProblem = inForce.problem;
    m_window->showMeasurement(
        std::make_shared<const SizeMeasurement>(measureSizes(std::move(context), shown.kept)));
}

void SizeWindowLink::showScale()
{
    const ScaleInForce inForce = scaleInForce();
    // The display's scale bar follows the scale in force.
    if (m_display)
        m_display->setMicrometresPerPixel(
            inForce.scale ? std::optional(inForce.scale->micrometresPerPixel) : std::nullopt);
    if (!m_window)
        return;
    QString text = scaleText(inForce.scale);
    // The source is named only beside a scale; a problem is added either way, so a failed reading
    // still tells its reason.
    if (!inForce.source.empty() && inForce.scale)
        text += QStringLiteral(" from ") + QString::fromStdString(inForce.source);
    if (!inForce.problem.empty())
        text += QStringLiteral("; ") + QString::fromStdString(inForce.problem);
    m_window->showScaleInForce(text);
}

void SizeWindowLink::highlightSelection()
{
    if (!m_display || !m_window)
        return;
    if (!m_window->measurement()) {
        // Without a measurement there are no particles to pick from, so a null subset takes the
        // place of the former highlight.
        m_display->setHighlight(nullptr);
        return;
    }
    const std::vector<std::size_t> selected = m_window->selectedParticles();
    m_display->setHighlight(subsetOf(m_window->measurement()->kept, selected));
}

} // namespace qel
