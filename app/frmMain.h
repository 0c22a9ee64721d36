#pragma once

#include "app/Components.h"
#include "app/ResultTextBox.h"
#include "imaging/core/QelRect.h"
#include "imaging/core/detection/RejectedParticles.h"
#include "measurement/MeasurementRun.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qel {

namespace test {
class frmMainProbe;
}
class SizeWindowLink;

// The controls of the main window, by the names the commands use. All belong to the window
// through Qt parenting.
struct frmMainControls {
    QPushButton* cmdGrab = nullptr;
    QPushButton* cmdLoadImage = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtBinLevel = nullptr;
    QPushButton* cmdApplyBinLevel = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtDivideNum = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtMaxSize = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtMinSize = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cboColor = nullptr;
    QGroupBox* Frame3 = nullptr;
    std::array<QRadioButton*, 8> optArrange {};
    std::array<QLabel*, 8> Picture1 {};
    QCheckBox* chkWndTouch = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdExeRegion = nullptr;
    QPushButton* cmdExecute = nullptr;
    QPushButton* cmdSaveImage = nullptr;
    QWidget* QelDisplayEx1 = nullptr; // the display's widget
    ResultTextBox* txtResult = nullptr;
};

// The main window: its controls, components and window-level state, the start-up sequence,
// the layout rule and the shut-down. The commands live in files of their own, one per group.
class frmMain final : public QWidget {
    Q_OBJECT
public:
    frmMain(Components components, Surroundings surroundings, QWidget* parent = nullptr);
    ~frmMain() override;

    // The start-up sequence (the Load handler). Shows the window on its way.
    void Form_Load();

    frmMainControls ui;

    // The commands (Click handlers).
    void cmdExecute_Click(); // measurement
    void cmdClear_Click(); // measurement
    void cmdApplyBinLevel_Click(); // threshold trial
    void cmdLoadImage_Click(); // image files
    void cmdSaveImage_Click(); // image files
    void cmdGrab_Click(); // camera
    void cmdExeRegion_Click(); // process area selection

    // The camera start-up (start-up step 9) and the camera close of the Unload handler.
    void startCamera();
    void closeCamera();

    // The layout rule (the Resize handler), public for the tests.
    void Form_Resize();

    // The "Size Distribution" window beside this one, opened by Ctrl+D and from the menus of
    // the display and the result box (SizeWindowCommands.cpp).
    SizeWindowLink& sizeWindow() const { return *m_sizeWindow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The tests look at the components and the state through this probe alone.
    friend class test::frmMainProbe;

    void createControls();
    void createArrangeButtons();
    void setTabOrderOfControls();
    void connectCommands();
    void connectSizeWindow();
    // The scale of the video configuration file in force, read with the camera at start-up.
    void readConfigurationScale();
    void connectAutomaticThreshold();
    // The display's views of the last analysis beyond its drawings (ParticleViews.cpp).
    void connectDisplayViews();
    void analysisRan(const MeasurementInputs& inputs, bool reported);
    void supplyRejectedParticles();

    // The hosted components, owned by the window for its whole life.
    QelDisplayEx& QelDisplayEx1;
    QelImage& QelImageOrg;
    QelImage& QelImageBin;
    QelVideo& QelVideo1;
    QelFileAccess& QelFileAccess1;
    QelChangeImage& QelChangeImage1;
    QelBlob& QelBlob1;
    QelPerformanceCounter& QelPerformanceCounter1;
    QelROI& QelROI1;

    // Window-level state.
    std::unique_ptr<QelRect> rectProcessArea; // created at its first use
    bool blnVideoActive = false;
    QString strVideoConfFile;
    // The settings of the last Execute that reported, for the rejected-particle view.
    std::optional<ParticleSettings> m_lastAnalysis;

    Components m_components;
    Surroundings m_surroundings;
    SizeWindowLink* m_sizeWindow = nullptr; // a child of the window
};

} // namespace qel
