#pragma once

#include "sizewindow/SizeChart.h"
#include "sizewindow/SizeMeasurement.h"

#include <QByteArray>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QTableView;

namespace qel {

class GreyHistogramWidget;
class ParticleTableModel;
class SizeChartWidget;

// The "Size Distribution" window: the chart of the last measurement, its statistics and the
// table of its kept particles, with the exports. A top-level window that is not modal; closing
// it only hides it, so that it keeps its geometry for the session.
//
// The table's selection is the window's selection of particles (selectedParticles); clicking a
// particle elsewhere selects its row (selectParticleAt).
class SizeWindow final : public QWidget {
    Q_OBJECT
public:
    // Asks the operator for the path of a file to write; empty when they cancel.
    using SavePathChooser = std::function<QString(const QString& caption, const QString& filter)>;
    // Tells the operator why something failed.
    using ProblemReporter = std::function<void(const QString& text)>;

    explicit SizeWindow(QWidget* parent = nullptr);
    ~SizeWindow() override;

    // Shows the window where it was last (its first time, at its default size) and raises it.
    void open();

    void showMeasurement(std::shared_ptr<const SizeMeasurement> measurement);
    // "No measurement": an empty chart and table.
    void showNoMeasurement();
    const SizeMeasurement* measurement() const { return m_measurement.get(); }

    // The text of the scale in force, shown at the top at all times.
    void showScaleInForce(const QString& text);

    // The selected particles, as indexes into the measurement's kept particles, ascending.
    std::vector<std::size_t> selectedParticles() const;
    // Selects the row of the particle at image pixel (x, y) alone and scrolls to it; a pixel
    // of no particle clears the selection.
    void selectParticleAt(int x, int y);

    // The exports, each asking for its file through the chooser.
    void exportParticleCsv();
    void exportJson();
    void exportChartPng();
    void exportPdfReport();

    void setSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }
    void setProblemReporter(ProblemReporter reporter) { m_reportProblem = std::move(reporter); }

    // The parts, for the tests and the wiring.
    SizeChartWidget* chart() const { return m_chart; }
    QTableView* table() const { return m_table; }
    QString statisticsText() const;
    QLabel* scaleInForce() const { return m_scaleInForce; }
    GreyHistogramWidget* greyLevels() const { return m_greyLevels; }

Q_SIGNALS:
    void selectedParticlesChanged();
    // The Calibration menu's entries, for whoever knows the image and the files.
    void calibrateRequested();
    void useCalibrationFileRequested();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void createMenus();
    void exportWith(const QString& caption, const QString& filter, const QString& suffix,
        const std::function<QByteArray()>& bytes);

    std::shared_ptr<const SizeMeasurement> m_measurement;
    std::shared_ptr<const CumulativeCurves> m_curves;
    QByteArray m_geometry; // as the window was last hidden
    SavePathChooser m_chooseSavePath;
    ProblemReporter m_reportProblem;

    QLabel* m_scaleInForce = nullptr;
    SizeChartWidget* m_chart = nullptr;
    QPlainTextEdit* m_statistics = nullptr;
    GreyHistogramWidget* m_greyLevels = nullptr;
    QTableView* m_table = nullptr;
    ParticleTableModel* m_model = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    std::vector<QAction*> m_exports; // enabled only with a measurement
};

} // namespace qel
