#pragma once

#include "imaging/core/QelBlob.h"
#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"
#include "measurement/MeasurementRun.h"
#include "sizewindow/KeptParticles.h"
#include "sizewindow/ScaleInForce.h"
#include "sizewindow/SizeMeasurement.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace qel {

class DisplayWidget;
class SizeWindow;

// Keeps the "Size Distribution" window in step with the main window's commands: an Execute
// that reports shows its particles' sizes, an Execute that stops, Clear, Load Image and Grab
// show "No measurement". The window is made at its first opening. The last reported
// Execute's kept particles are kept (the analyser's store, shared, never copied) and measured
// only when the window is shown, so an Execute costs nothing more than it did while nobody
// looks: the window opened after an Execute shows that Execute.
//
// The window's selection is highlighted on the display (when it is the real one), and a click
// on a particle of the display selects its row.
class SizeWindowLink final : public QObject {
    Q_OBJECT
public:
    // What the link reads from the main window when it needs it.
    struct Sources {
        // The video configuration file in force (empty: none), which holds the scale.
        std::function<QString()> configurationFile;
        // The original image as a picture, for drawing a calibration line on.
        std::function<QImage()> originalPicture;
        // The size of the image shown (the original's; the binary one has the same).
        std::function<QSize()> imageSize;
        // The grey-level histogram of the original image; nothing when it is not grey.
        std::function<std::optional<GreyHistogram>()> greyLevels;
    };

    // `mainWindow` owns the link and the window; `display` may be null (a display without the
    // highlight).
    SizeWindowLink(QWidget& mainWindow, DisplayWidget* display, Sources sources);

    // Shows the window (made on first use) and raises it.
    void open();
    // Null until first opened.
    SizeWindow* window() const { return m_window; }

    // The Execute's side: its start (the particles of the one before, not yet measured, are
    // let go, so that the analyser may use its store again), the collection while it exists,
    // then how the run ended with the analyser's rejections (nothing: not counted).
    void executeStarting();
    void particlesFound(const QelBlobResults& results);
    void executeEnded(MeasurementEnd end, const MeasurementInputs& inputs,
        const QelRect& processArea, std::optional<BlobRejections> rejected);
    // Clear, Load Image, Grab.
    void measurementCleared();
    // A new image in the original buffer, named for the reports (a file's path, or what stands
    // for a camera image).
    void imageReplaced(const std::string& name);

    // The video configuration file in force was read for the camera (at start-up): the scale
    // of its [Calibration] section is read with it, and applies to every image measured from
    // now on (camera frames and loaded bitmaps) unless a calibration file is chosen. A
    // malformed section leaves the scale unset and its reason is shown with the sizes.
    void configurationRead();

    // The calibration file's scale when one is chosen, else the configuration's (as read by
    // configurationRead), else none.
    ScaleInForce scaleInForce() const;

    // "Calibrate…": runs the calibration dialog on the original image; a saved calibration is
    // in force at once (from the calibration file, when one was named) and the shown
    // distribution is computed again with it.
    void calibrate();
    // "Use calibration file…": the scale is read from the file chosen from now on.
    void chooseCalibrationFile();
    // Asks for a calibration file to read; empty when cancelled.
    using OpenPathChooser = std::function<QString()>;
    void setCalibrationFileChooser(OpenPathChooser chooser)
    {
        m_chooseCalibrationFile = std::move(chooser);
    }
    // Uses `path` (empty: none) as the calibration file.
    void useCalibrationFile(const QString& path);

private:
    void dropPending();
    void showPending();
    void showScale();
    void highlightSelection();
    void rescaleShown();

    QWidget& m_mainWindow;
    DisplayWidget* m_display = nullptr;
    SizeWindow* m_window = nullptr;
    std::optional<KeptParticles> m_found; // of the Execute under way
    // The last reported Execute, not yet measured (the window was hidden or not made): its
    // context without what is made at the measuring (grey levels, classes, scale).
    std::optional<MeasurementContext> m_pendingContext;
    MeasurementInputs m_pendingInputs;
    KeptParticles m_pending;
    std::string m_imageName = "unnamed image";
    Sources m_sources;
    OpenPathChooser m_chooseCalibrationFile;
    ScaleInForce m_configurationScale; // of the video configuration file in force
    std::optional<ScaleInForce> m_calibrationFileScale; // of the chosen calibration file
};

// The settings of a run as the JSON document reports them.
MeasurementSettings measurementSettingsOf(
    const MeasurementInputs& inputs, const QelRect& processArea);

} // namespace qel
