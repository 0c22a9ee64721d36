// The display's views of the last analysis that its drawings do not hold: the rejected
// particles, found again from the binary image only when the operator asks for them, so that
// Execute itself is untouched.
#include "app/frmMain.h"

#include "imaging/widgets/DisplayWidget.h"
#include "support/Guards.h"

namespace qel {

void frmMain::connectDisplayViews()
{
    auto* display = qobject_cast<DisplayWidget*>(ui.QelDisplayEx1);
    if (!display)
        return; // another display has no such views
    connect(display, &DisplayWidget::rejectedParticlesToggled, this, [this](bool shown) {
        if (shown)
            supplyRejectedParticles();
    });
}

void frmMain::analysisRan(const MeasurementInputs& inputs, bool reported)
{
    m_lastAnalysis.reset();
    if (!reported || !rectProcessArea)
        return;
    ParticleSettings settings;
    settings.windowTouch = inputs.windowTouch ? 1 : 0;
    settings.objectColor = inputs.objectColor == "BLACK" ? 0 : 1; // as the run sets it
    for (std::size_t i = 0; i < inputs.arrangeSelected.size(); ++i)
        if (inputs.arrangeSelected[i])
            settings.arrange = std::int32_t(i);
    settings.minArea = inputs.minimumArea;
    settings.maxArea = inputs.maximumArea;
    settings.window = *rectProcessArea;
    m_lastAnalysis = settings;
    const auto* display = qobject_cast<DisplayWidget*>(ui.QelDisplayEx1);
    if (display && display->rejectedParticlesShown())
        supplyRejectedParticles();
}

void frmMain::supplyRejectedParticles()
{
    auto* display = qobject_cast<DisplayWidget*>(ui.QelDisplayEx1);
    if (!display || !m_lastAnalysis)
        return;
    // A view that cannot be made (memory) shows nothing; the operator's work goes on.
    resumeOnError([&] {
        if (const auto rejected = findRejectedParticles(QelImageBin, *m_lastAnalysis))
            display->showRejectedParticles(
                rejected->belowMinimum, rejected->aboveMaximum, rejected->touching);
    });
}

} // namespace qel
