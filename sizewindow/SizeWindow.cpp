/*
 * Shows one measurement at a time in a chart, a statistics text, a grey-level histogram and a
 * sortable table, and exports it to files. showMeasurement and showNoMeasurement are the two
 * places that change the shared measurement, and each updates every view, the curves and the
 * export actions together. Table rows pass through a sorting proxy, so selections are translated
 * between view rows and particle indexes in both directions. Every export runs through exportWith,
 * which asks for a path, has the bytes made, saves them and reports a problem.
 */
#include "sizewindow/SizeWindow.h"

#include "measurement/MeasurementJson.h"
#include "sizewindow/GreyHistogramWidget.h"
#include "sizewindow/ParticleTableModel.h"
#include "sizewindow/SizeChartWidget.h"
#include "sizewindow/SizeExports.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

// Copies the text by its length, so the result does not depend on the string that was passed in,
// often a temporary.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

SizeWindow::SizeWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(u"Size Distribution"_s);
    // Defaults for the two callbacks, which the setters can replace. exportWith calls them without
    // checking, so neither may be set to an empty function.
    m_chooseSavePath = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };
    m_reportProblem
        = [this](const QString& text) { QMessageBox::warning(this, u"Size Distribution"_s, text); };

    auto* layout = new QVBoxLayout(this);
    // The layout has to be installed on the window by now, since createMenus puts the menu bar
    // into layout().
    createMenus();

    m_scaleInForce = new QLabel(this);
    m_scaleInForce->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_scaleInForce);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* upper = new QSplitter(Qt::Horizontal, splitter);
    m_chart = new SizeChartWidget(upper);
    auto* side = new QWidget(upper);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    // Read-only text that wraps and scrolls, so that every line stays reachable however small
    // the window.
    m_statistics = new QPlainTextEdit(side);
    m_statistics->setReadOnly(true);
    m_statistics->setFrameShape(QFrame::NoFrame);
    m_statistics->setMinimumWidth(fontMetrics().averageCharWidth() * 20);
    m_greyLevels = new GreyHistogramWidget(side);
    sideLayout->addWidget(m_statistics, 1);
    sideLayout->addWidget(m_greyLevels);
    upper->addWidget(m_chart);
    upper->addWidget(side);
    upper->setStretchFactor(0, 5);
    upper->setStretchFactor(1, 3);
    upper->setSizes({500, 300});

    // The table shows the proxy, not the model: sorting reorders the proxy's rows only, and a
    // source row remains the particle's index.
    m_model = new ParticleTableModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(ParticleTableModel::sortRole);
    m_table = new QTableView(splitter);
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    // The first column, ascending, is the order until the operator clicks another header.
    m_table->sortByColumn(0, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->verticalHeader()->hide();
    // Rows of one height: the view then need not measure 100,000 of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would listen to the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { Q_EMIT selectedParticlesChanged(); });
    // Adding the children explicitly fixes their order, upper part first, which the indexes of the
    // stretch factors below rely on.
    splitter->addWidget(upper);
    splitter->addWidget(m_table);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    resize(fontMetrics().height() * 58, fontMetrics().height() * 44);
    // This comes last because it writes to the chart, the model, the text, the histogram and the
    // export actions, which must all exist.
    showNoMeasurement();
}

SizeWindow::~SizeWindow() = default;

void SizeWindow::createMenus()
{
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    QMenu* file = bar->addMenu(u"&File"_s);
    // The export actions are collected so that they can be switched on and off together; Close and
    // the calibration entries stay usable without a measurement.
    m_exports.push_back(
        file->addAction(u"Export &Particle Table (CSV)…"_s, this, &SizeWindow::exportParticleCsv));
    m_exports.push_back(
        file->addAction(u"Export &Distribution (JSON)…"_s, this, &SizeWindow::exportJson));
    m_exports.push_back(
        file->addAction(u"Export &Chart (PNG)…"_s, this, &SizeWindow::exportChartPng));
    m_exports.push_back(file->addAction(u"&Report (PDF)…"_s, this, &SizeWindow::exportPdfReport));
    file->addSeparator();
    file->addAction(u"C&lose"_s, QKeySequence::Close, this, &QWidget::close);
    QMenu* calibration = bar->addMenu(u"&Calibration"_s);
    calibration->addAction(u"&Calibrate…"_s, this, [this] { Q_EMIT calibrateRequested(); });
    calibration->addAction(
        u"&Use Calibration File…"_s, this, [this] { Q_EMIT useCalibrationFileRequested(); });
}

void SizeWindow::open()
{
    // Empty until the window has been hidden once, so the first opening keeps the size set in the
    // constructor.
    if (!m_geometry.isEmpty())
        restoreGeometry(m_geometry);
    show();
    raise();
    activateWindow();
}

void SizeWindow::hideEvent(QHideEvent* event)
{
    // A spontaneous hide comes from the window system, as when the window is minimised; only a
    // hide by the program itself, such as closing, records the geometry.
    if (!event->spontaneous())
        m_geometry = saveGeometry();
    QWidget::hideEvent(event);
}

void SizeWindow::showMeasurement(std::shared_ptr<const SizeMeasurement> measurement)
{
    if (!measurement) {
        showNoMeasurement();
        return;
    }
    m_measurement = std::move(measurement);
    // The curves are computed once here and shared by the chart and the exports. They must be
    // replaced together with the measurement, as the exports dereference both after checking only
    // the measurement.
    m_curves = std::make_shared<const CumulativeCurves>(CumulativeCurves::of(*m_measurement));
    m_chart->setMeasurement(m_measurement, m_curves);
    m_model->setMeasurement(m_measurement);
    QStringList lines;
    for (const QString& line : statisticsLines(*m_measurement))
        lines.push_back(line);
    m_statistics->setPlainText(lines.join(u"\n\n"_s));
    m_greyLevels->setHistogram(
        m_measurement->context.greyLevels, m_measurement->context.settings.threshold);
    for (QAction* action : m_exports)
        action->setEnabled(true);
    // The widths depend on the cell texts, so this waits until the model has the new measurement.
    m_table->resizeColumnsToContents();
    // Sent even if no row was selected before: the indexes from selectedParticles now refer to
    // another measurement, so listeners have to ask again.
    Q_EMIT selectedParticlesChanged();
}

void SizeWindow::showNoMeasurement()
{
    m_measurement.reset();
    m_curves.reset();
    m_chart->setMeasurement(nullptr, nullptr);
    m_model->setMeasurement(nullptr);
    m_statistics->setPlainText(u"No measurement"_s);
    m_greyLevels->setHistogram(std::nullopt, 0);
    for (QAction* action : m_exports)
        action->setEnabled(false);
    Q_EMIT selectedParticlesChanged();
}

QString SizeWindow::statisticsText() const
{
    return m_statistics->toPlainText();
}

void SizeWindow::showScaleInForce(const QString& text)
{
    m_scaleInForce->setText(u"Scale in force: "_s + text);
}

std::vector<std::size_t> SizeWindow::selectedParticles() const
{
    std::vector<std::size_t> particles;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    particles.reserve(std::size_t(rows.size()));
    // The view lists rows in its own order. With the table sorted by size, view row 0 may be
    // particle 7, so each row is mapped back to the model and the indexes are sorted afterwards.
    for (const QModelIndex& row : rows)
        particles.push_back(std::size_t(m_sorted->mapToSource(row).row()));
    std::sort(particles.begin(), particles.end());
    return particles;
}

void SizeWindow::selectParticleAt(int x, int y)
{
    QItemSelectionModel& selection = *m_table->selectionModel();
    if (!m_measurement) {
        selection.clearSelection();
        return;
    }
    const std::size_t particle = m_measurement->kept.particleAt(x, y);
    // An index at or past the number of kept particles means that no particle covers the pixel.
    if (particle >= m_measurement->kept.size()) {
        selection.clearSelection();
        return;
    }
    // The reverse mapping of selectedParticles: from the particle's index to the row where the
    // current sorting shows it.
    const QModelIndex row = m_sorted->mapFromSource(m_model->index(int(particle), 0));
    selection.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(row);
}

// The common path of the exports. A missing measurement or a cancelled chooser ends it silently; a
// failure while making or saving the bytes reaches the operator through m_reportProblem.
void SizeWindow::exportWith(const QString& caption, const QString& filter, const QString& suffix,
    const std::function<QByteArray()>& bytes)
{
    if (!m_measurement)
        return;
    QString path = m_chooseSavePath(caption, filter);
    if (path.isEmpty())
        return;
    // Only a name without any suffix is completed: "result" becomes "result.csv", while
    // "result.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += suffix;
    QString problem;
    try {
        // The bytes are made only now, so a cancelled export costs no work, and an exception from
        // making them is reported with the path like a failed write.
        problem = saveExport(path, bytes());
    } catch (const std::exception& failure) {
        problem
            = u"\""_s + path + u"\" could not be written: "_s + QString::fromUtf8(failure.what());
    }
    if (!problem.isEmpty())
        m_reportProblem(problem);
}

void SizeWindow::exportParticleCsv()
{
    exportWith(u"Export Particle Table"_s, u"CSV files (*.csv)"_s, u".csv"_s,
        [this] { return bytesOf(particleCsvOf(*m_measurement)); });
}

void SizeWindow::exportJson()
{
    exportWith(u"Export Distribution"_s, u"JSON files (*.json)"_s, u".json"_s,
        [this] { return bytesOf(measurementJson(measurementDocumentOf(*m_measurement))); });
}

void SizeWindow::exportChartPng()
{
    exportWith(u"Export Chart"_s, u"PNG images (*.png)"_s, u".png"_s, [this] {
        // Each dimension is raised on its own, so a chart of 600 x 700 is exported as 800 x 700.
        // With a ratio of at least 2 the file has at least 1600 x 1000 pixels, even from a small
        // window.
        return chartPng(*m_measurement, *m_curves, m_chart->size().expandedTo(QSize(800, 500)),
            std::max(2.0, devicePixelRatioF()));
    });
}

void SizeWindow::exportPdfReport()
{
    exportWith(u"Report"_s, u"PDF files (*.pdf)"_s, u".pdf"_s, [this] {
        return pdfReport(*m_measurement, *m_curves,
            QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s));
    });
}

} // namespace qel
