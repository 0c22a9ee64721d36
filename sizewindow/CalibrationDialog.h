#pragma once

#include "measurement/Calibration.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qel {

class CalibrationLineView;

// "Calibrate": the operator either enters micrometres per pixel, or draws a line along a
// reference of known length (a stage micrometer, a certified scale) on the original image and
// types that length in micrometres. The scale, its method, a reference text and the date are
// shown as they will be stored; Save writes them into the video configuration file in force
// or into a calibration file the operator names (writeCalibrationInto), and the dialog closes
// only when the file was written.
class CalibrationDialog final : public QDialog {
    Q_OBJECT
public:
    // Asks for the path of a calibration file to write; empty when cancelled.
    using PathChooser = std::function<QString()>;

    // `configurationFile`: the video configuration file in force, empty without one.
    // `today`: YYYY-MM-DD, the date offered.
    CalibrationDialog(
        QImage original, QString configurationFile, QString today, QWidget* parent = nullptr);

    // The calibration as the fields give it now, or nothing (with the reason in reasonText).
    std::optional<Calibration> calibration() const;
    // After Save: the file that was written.
    QString writtenFile() const { return m_writtenFile; }

    void setPathChooser(PathChooser chooser) { m_choosePath = std::move(chooser); }

    // The controls, for the tests.
    QRadioButton* enteredChoice() const { return m_entered; }
    QRadioButton* measuredChoice() const { return m_measured; }
    QLineEdit* scaleBox() const { return m_scale; }
    QLineEdit* lengthBox() const { return m_length; }
    QLineEdit* referenceBox() const { return m_reference; }
    QLineEdit* dateBox() const { return m_date; }
    CalibrationLineView* lineView() const { return m_line; }
    QRadioButton* configurationChoice() const { return m_toConfiguration; }
    QRadioButton* calibrationFileChoice() const { return m_toCalibrationFile; }
    QLineEdit* calibrationFileBox() const { return m_calibrationFile; }
    QLabel* summary() const { return m_summary; }
    QPushButton* saveButton() const { return m_save; }

private:
    void updateSummary();
    void save();

    QString m_configurationFile;
    QString m_writtenFile;
    PathChooser m_choosePath;

    QRadioButton* m_entered = nullptr;
    QRadioButton* m_measured = nullptr;
    QLineEdit* m_scale = nullptr;
    CalibrationLineView* m_line = nullptr;
    QLineEdit* m_length = nullptr;
    QLabel* m_lineLength = nullptr;
    QLineEdit* m_reference = nullptr;
    QLineEdit* m_date = nullptr;
    QRadioButton* m_toConfiguration = nullptr;
    QRadioButton* m_toCalibrationFile = nullptr;
    QLineEdit* m_calibrationFile = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace qel
