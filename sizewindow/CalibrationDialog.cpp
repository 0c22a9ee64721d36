/*
 * Lets the user enter a scale or measure it from a drawn line, and writes the result into a
 * configuration or calibration file. The widgets hold the state: calibration() reads them afresh
 * whenever it is called, both for the running check in updateSummary() and for the final write in
 * save(). Each change of input leads back to updateSummary(), which alone decides whether Save is
 * enabled. The dialog is accepted only after the file has been written.
 */
#include "sizewindow/CalibrationDialog.h"

#include "measurement/NumberText.h"
#include "sizewindow/CalibrationLineView.h"
#include "sizewindow/CalibrationWriting.h"
#include "sizewindow/SizeChart.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

// A positive finite number written with a point, or nothing.
std::optional<double> positiveNumberOf(const QString& text)
{
    return positiveNumberOfText(text.trimmed().toStdString());
}

} // namespace

// The date comes in as text, so the dialog never reads the clock itself. The widgets are all
// created before any signal is connected, because updateSummary() uses most of them.
CalibrationDialog::CalibrationDialog(
    QImage original, QString configurationFile, QString today, QWidget* parent)
    : QDialog(parent)
    , m_configurationFile(std::move(configurationFile))
{
    setWindowTitle(u"Calibrate"_s);
    // Browse calls whatever this member holds at the moment of the click, so the file chooser can
    // be replaced without touching the button.
    m_choosePath = [this] {
        return QFileDialog::getSaveFileName(
            this, u"Calibration File"_s, QString(), u"Calibration files (*.ini)"_s);
    };

    auto* layout = new QVBoxLayout(this);

    auto* method = new QGroupBox(u"Scale"_s, this);
    auto* methodLayout = new QVBoxLayout(method);
    // Radio buttons exclude one another within the same parent. These two belong to the scale box
    // and the destination pair to its own box, so the two choices stay independent.
    m_entered = new QRadioButton(u"&Enter micrometres per pixel:"_s, method);
    m_scale = new QLineEdit(method);
    m_scale->setPlaceholderText(u"e.g. 0.65"_s);
    auto* enteredRow = new QHBoxLayout;
    enteredRow->addWidget(m_entered);
    enteredRow->addWidget(m_scale, 1);
    methodLayout->addLayout(enteredRow);
    m_measured = new QRadioButton(
        u"&Measure: draw a line along a reference of known length on the image"_s, method);
    methodLayout->addWidget(m_measured);
    m_line = new CalibrationLineView(std::move(original), method);
    methodLayout->addWidget(m_line, 1);
    auto* lengthRow = new QHBoxLayout;
    m_lineLength = new QLabel(method);
    m_length = new QLineEdit(method);
    m_length->setPlaceholderText(u"length in µm"_s);
    lengthRow->addWidget(m_lineLength, 1);
    lengthRow->addWidget(new QLabel(u"Known length (µm):"_s, method));
    lengthRow->addWidget(m_length);
    methodLayout->addLayout(lengthRow);
    layout->addWidget(method, 1);

    auto* provenance = new QFormLayout;
    m_reference = new QLineEdit(this);
    m_reference->setPlaceholderText(u"e.g. stage micrometer, certificate number"_s);
    provenance->addRow(u"&Reference:"_s, m_reference);
    m_date = new QLineEdit(today, this);
    provenance->addRow(u"&Date (YYYY-MM-DD):"_s, m_date);
    layout->addLayout(provenance);

    auto* destination = new QGroupBox(u"Save into"_s, this);
    auto* destinationLayout = new QVBoxLayout(destination);
    m_toConfiguration = new QRadioButton(destination);
    // Reads the member, not the parameter, which has already been moved from. With no
    // configuration file the choice stays visible but cannot be picked.
    if (m_configurationFile.isEmpty()) {
        m_toConfiguration->setText(u"the video configuration file (none is in force)"_s);
        m_toConfiguration->setEnabled(false);
    } else {
        m_toConfiguration->setText(u"the video configuration file "_s + m_configurationFile);
    }
    destinationLayout->addWidget(m_toConfiguration);
    auto* fileRow = new QHBoxLayout;
    m_toCalibrationFile = new QRadioButton(u"a calibration &file:"_s, destination);
    m_calibrationFile = new QLineEdit(destination);
    auto* browse = new QPushButton(u"&Browse…"_s, destination);
    // Push buttons in a dialog are auto-default, so Enter could open the file chooser instead of
    // acting on Save.
    browse->setAutoDefault(false);
    fileRow->addWidget(m_toCalibrationFile);
    fileRow->addWidget(m_calibrationFile, 1);
    fileRow->addWidget(browse);
    destinationLayout->addLayout(fileRow);
    layout->addWidget(destination);

    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    m_save = buttons->button(QDialogButtonBox::Save);
    layout->addWidget(buttons);

    // The starting choices are set before the connections are made, so they trigger no updates;
    // the single call at the end of the constructor brings the summary up to date.
    m_entered->setChecked(true);
    (m_configurationFile.isEmpty() ? m_toCalibrationFile : m_toConfiguration)->setChecked(true);

    // textChanged also fires when the program sets the text, so a path put in by Browse is checked
    // just like a typed one.
    for (QLineEdit* box : {m_scale, m_length, m_reference, m_date, m_calibrationFile})
        connect(box, &QLineEdit::textChanged, this, &CalibrationDialog::updateSummary);
    for (QRadioButton* choice : {m_entered, m_measured, m_toConfiguration, m_toCalibrationFile})
        connect(choice, &QRadioButton::toggled, this, &CalibrationDialog::updateSummary);
    // Drawing a line selects measuring. The explicit update is needed because setChecked() emits
    // nothing when the button is already checked, as when a second line is drawn.
    connect(m_line, &CalibrationLineView::lineChanged, this, [this] {
        m_measured->setChecked(true);
        updateSummary();
    });
    // textEdited fires for the user's typing only, so setting the scale from code would not switch
    // the method.
    connect(m_scale, &QLineEdit::textEdited, this, [this] { m_entered->setChecked(true); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = m_choosePath();
        // An empty path means the chooser was cancelled; the earlier path and destination then
        // stay as they were.
        if (!path.isEmpty()) {
            m_calibrationFile->setText(path);
            m_toCalibrationFile->setChecked(true);
        }
    });
    // Save leads to save() rather than straight to accept(), so that a failed write can keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CalibrationDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateSummary();
}

// Gives nothing when no scale can be formed from the chosen method; the fields of the other method
// are ignored. The reference and date are passed on unjudged, for calibrationProblem() to examine.
std::optional<Calibration> CalibrationDialog::calibration() const
{
    Calibration calibration;
    if (m_entered->isChecked()) {
        const auto scale = positiveNumberOf(m_scale->text());
        if (!scale)
            return std::nullopt;
        calibration.micrometresPerPixel = *scale;
        calibration.method = CalibrationMethod::Entered;
    } else {
        const auto pixels = m_line->lengthInPixels();
        const auto micrometres = positiveNumberOf(m_length->text());
        // A line of zero length is refused here, before it becomes the divisor below.
        if (!pixels || *pixels <= 0 || !micrometres)
            return std::nullopt;
        // For example, a reference of 100 µm under a line of 250 pixels gives 0.4 µm per pixel.
        calibration.micrometresPerPixel = *micrometres / *pixels;
        calibration.method = CalibrationMethod::Measured;
    }
    calibration.reference = m_reference->text().toStdString();
    calibration.date = m_date->text().trimmed().toStdString();
    return calibration;
}

// Shows the first problem found, in the order scale, calibration details, file name. An empty
// problem text means that all is well, and this both enables Save and selects the summary.
void CalibrationDialog::updateSummary()
{
    const auto pixels = m_line->lengthInPixels();
    // The line's length is shown whichever method is chosen.
    m_lineLength->setText(pixels ? u"Line: "_s + QString::number(*pixels, 'f', 2) + u" pixels"_s
                                 : u"No line drawn"_s);
    const auto made = calibration();
    QString problem;
    if (!made)
        problem = m_entered->isChecked()
            ? u"Enter a number of micrometres per pixel greater than 0, with a point."_s
            : u"Draw a line on the image and enter its known length in micrometres."_s;
    else if (const auto reason = calibrationProblem(*made))
        problem = QString::fromStdString(*reason);
    else if (m_toCalibrationFile->isChecked() && m_calibrationFile->text().trimmed().isEmpty())
        problem = u"Name the calibration file to save into."_s;
    m_save->setEnabled(problem.isEmpty());
    // scaleText() is reached only without a problem, and so only when made holds a value.
    m_summary->setText(problem.isEmpty() ? u"To be saved: "_s + scaleText(made) : problem);
}

void CalibrationDialog::save()
{
    // Built again from the fields, so what is written matches what they show now.
    const auto made = calibration();
    if (!made)
        return;
    const bool toConfiguration = m_toConfiguration->isChecked();
    const QString path
        = toConfiguration ? m_configurationFile : m_calibrationFile->text().trimmed();
    // A configuration file must exist (it holds the camera's settings); a calibration file is
    // made when it does not.
    const std::string problem = writeCalibrationInto(path.toStdString(), *made, !toConfiguration);
    // An empty text means success. On failure the message replaces the summary and the entries
    // remain for another try; the next change of input overwrites it.
    if (!problem.empty()) {
        m_summary->setText(QString::fromStdString(problem));
        return;
    }
    // Set before accept(), which emits its signals at once, so that a receiver already finds the
    // path here. A failed write leaves it untouched.
    m_writtenFile = path;
    accept();
}

} // namespace qel
