#include "app/frmMain.h"

#include "app/SizeWindowLink.h"

#include "common/Module1.h"
#include "measurement/MeasurementRun.h"
#include "support/Guards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

namespace qel {

namespace {

// The window's side of the measurement: messages through the operator seam, the threshold
// box and the result box.
class WindowFrontEnd final : public MeasurementFrontEnd {
public:
    WindowFrontEnd(frmMainControls& ui, Operator& messages, SizeWindowLink& sizeWindow)
        : m_ui(ui)
        , m_messages(messages)
        , m_sizeWindow(sizeWindow)
    {
    }

    void message(const MeasurementMessage& message) override
    {
        m_messages.message(QString::fromStdString(message.prompt),
            message.exclamation ? MessageIcon::Exclamation : MessageIcon::None,
            QString::fromStdString(message.title));
    }
    void thresholdTextWritten(const std::string& text) override
    {
        m_ui.txtBinLevel->setText(QString::fromStdString(text));
    }
    void particlesFound(const QelBlobResults& results) override
    {
        m_sizeWindow.particlesFound(results);
    }
    void reportWritten(const std::string& text) override
    {
        m_ui.txtResult->setText(QString::fromStdString(text));
    }

private:
    frmMainControls& m_ui;
    Operator& m_messages;
    SizeWindowLink& m_sizeWindow;
};

} // namespace

void frmMain::cmdExecute_Click()
{
    // Reading the controls runs with resume on error too: a value that cannot be read keeps
    // its initial one.
    MeasurementInputs inputs;
    resumeOnError([&] { inputs.divisions = numberOfText(ui.txtDivideNum->text()); });
    resumeOnError([&] { inputs.minimumArea = numberOfText(ui.txtMinSize->text()); });
    resumeOnError([&] { inputs.maximumArea = numberOfText(ui.txtMaxSize->text()); });
    resumeOnError([&] { inputs.objectColor = ui.cboColor->currentText().toStdString(); });
    for (std::size_t i = 0; i < ui.optArrange.size(); ++i)
        inputs.arrangeSelected[i] = ui.optArrange[i]->isChecked();
    inputs.windowTouch = ui.chkWndTouch->checkState() == Qt::Checked; // greyed counts as not
    resumeOnError([&] { inputs.threshold = numberOfText(ui.txtBinLevel->text()); });
    resumeOnError([&] { inputs.decimalSeparator = QLocale().decimalPoint().toStdString(); });

    // rectProcessArea comes into being at its first use.
    resumeOnError([&] {
        if (!rectProcessArea)
            rectProcessArea = std::make_unique<QelRect>();
    });
    if (!rectProcessArea)
        return;

    resumeOnError([&] { m_sizeWindow->executeStarting(); });
    MeasurementComponents components {QelDisplayEx1, QelImageOrg, QelImageBin, QelChangeImage1,
        QelBlob1, QelPerformanceCounter1, m_components.newBlobResults};
    WindowFrontEnd frontEnd(ui, *m_surroundings.messages, *m_sizeWindow);
    const MeasurementEnd end = runMeasurement(inputs, *rectProcessArea, components, frontEnd);
    resumeOnError([&] {
        m_sizeWindow->executeEnded(end, inputs, *rectProcessArea, QelBlob1.rejectedByReason());
    });
    analysisRan(inputs, end == MeasurementEnd::Reported);
}

void frmMain::cmdClear_Click()
{
    resumeOnError([&] { m_sizeWindow->measurementCleared(); });
    // Clear runs without resume on error: a failing call ends the command there.
    stopAtFirstFailure([&] {
        QelDisplayEx1.SetImage(QelImageOrg);
        QelDisplayEx1.ClearDrawings();
        ui.txtResult->setText(QString());
    });
}

} // namespace qel
