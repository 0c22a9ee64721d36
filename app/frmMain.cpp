#include "app/frmMain.h"

#include "common/ResumeOnError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qel {

namespace {

// 15 twips make one logical pixel (96 DPI).
int px(double twips)
{
    return int(std::lround(twips / 15.0));
}

void place(QWidget* widget, double left, double top, double width, double height)
{
    widget->setGeometry(px(left), px(top), px(width), px(height));
}

} // namespace

frmMain::frmMain(Components components, Surroundings surroundings, QWidget* parent)
    : QWidget(parent)
    , QelDisplayEx1(*components.QelDisplayEx1)
    , QelImageOrg(*components.QelImageOrg)
    , QelImageBin(*components.QelImageBin)
    , QelVideo1(*components.QelVideo1)
    , QelFileAccess1(*components.QelFileAccess1)
    , QelChangeImage1(*components.QelChangeImage1)
    , QelBlob1(*components.QelBlob1)
    , QelPerformanceCounter1(*components.QelPerformanceCounter1)
    , QelROI1(*components.QelROI1)
    , m_components(std::move(components))
    , m_surroundings(std::move(surroundings))
{
    setWindowTitle(QStringLiteral("QELSample - Particle Size Distribution Measurement"));
    resize(px(11595), px(9465));

    auto button = [this](QWidget* parent, const char16_t* caption) {
        return new QPushButton(QString::fromUtf16(caption), parent);
    };
    ui.cmdGrab = button(this, u"Grab");
    place(ui.cmdGrab, 120, 60, 1575, 495);
    ui.cmdLoadImage = button(this, u"Load Image");
    place(ui.cmdLoadImage, 1920, 60, 1575, 495);

    ui.Frame2 = new QGroupBox(QStringLiteral("Binarization"), this);
    place(ui.Frame2, 120, 660, 3375, 855);
    ui.Label1 = new QLabel(QStringLiteral("Threshold"), ui.Frame2);
    place(ui.Label1, 360, 360, 975, 255);
    ui.txtBinLevel = new QLineEdit(QStringLiteral("128"), ui.Frame2);
    place(ui.txtBinLevel, 1440, 300, 735, 315);
    ui.cmdApplyBinLevel = button(ui.Frame2, u"Trial");
    place(ui.cmdApplyBinLevel, 2280, 300, 615, 315);

    ui.Frame1 = new QGroupBox(QStringLiteral("Particle Size Distribution Measurement"), this);
    place(ui.Frame1, 120, 1560, 3375, 4215);
    ui.Label2 = new QLabel(QStringLiteral("Number of division"), ui.Frame1);
    place(ui.Label2, 360, 240, 1215, 495);
    ui.txtDivideNum = new QLineEdit(QStringLiteral("20"), ui.Frame1);
    place(ui.txtDivideNum, 1440, 300, 975, 315);
    ui.Label3 = new QLabel(QStringLiteral("Area maximum"), ui.Frame1);
    place(ui.Label3, 240, 840, 1455, 255);
    ui.txtMaxSize = new QLineEdit(QStringLiteral("300"), ui.Frame1);
    place(ui.txtMaxSize, 1440, 780, 975, 315);
    ui.Label4 = new QLabel(QStringLiteral("Area minimum"), ui.Frame1);
    place(ui.Label4, 240, 1260, 1095, 255);
    ui.txtMinSize = new QLineEdit(QStringLiteral("5"), ui.Frame1);
    place(ui.txtMinSize, 1440, 1200, 975, 315);
    ui.Label5 = new QLabel(QStringLiteral("Object color"), ui.Frame1);
    place(ui.Label5, 360, 1680, 1215, 195);
    ui.cboColor = new QComboBox(ui.Frame1);
    place(ui.cboColor, 1440, 1620, 1455, 315);
    ui.Frame3 = new QGroupBox(QStringLiteral("Labeling"), ui.Frame1);
    place(ui.Frame3, 120, 2040, 3135, 1095);
    for (std::size_t i = 0; i < ui.optArrange.size(); ++i) {
        ui.optArrange[i] = new QRadioButton(ui.Frame3);
        ui.Picture1[i] = new QLabel(ui.Frame3);
    }
    ui.chkWndTouch = new QCheckBox(QStringLiteral("Window touch"), ui.Frame1);
    place(ui.chkWndTouch, 240, 3300, 1455, 255);
    ui.cmdClear = button(ui.Frame1, u"Clear");
    place(ui.cmdClear, 120, 3600, 1455, 495);
    ui.cmdExeRegion = button(ui.Frame1, u"Select Process Area");
    place(ui.cmdExeRegion, 1800, 3600, 1455, 495);

    ui.cmdExecute = button(this, u"Execute");
    place(ui.cmdExecute, 120, 5880, 3375, 495);
    ui.cmdSaveImage = button(this, u"Save Image");
    place(ui.cmdSaveImage, 1920, 6480, 1575, 495);

    ui.QelDisplayEx1 = QelDisplayEx1.widget();
    ui.QelDisplayEx1->setParent(this);
    m_components.QelDisplayEx1.release(); // Qt parenting owns the display from here on
    place(ui.QelDisplayEx1, 3600, 60, 7935, 7455);

    ui.txtResult = new ResultTextBox(this);
    ui.txtResult->setText(QStringLiteral("Text1"));
    place(ui.txtResult, 3600, 7620, 7935, 1815);

    connect(ui.cmdExecute, &QPushButton::clicked, this, [this] { cmdExecute_Click(); });
    connect(ui.cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(ui.cmdApplyBinLevel, &QPushButton::clicked, this, [this] { cmdApplyBinLevel_Click(); });
    connect(ui.cmdLoadImage, &QPushButton::clicked, this, [this] { cmdLoadImage_Click(); });
    connect(ui.cmdSaveImage, &QPushButton::clicked, this, [this] { cmdSaveImage_Click(); });
    connect(ui.cmdGrab, &QPushButton::clicked, this, [this] { cmdGrab_Click(); });
    connect(ui.cmdExeRegion, &QPushButton::clicked, this, [this] { cmdExeRegion_Click(); });

    QelROI1.setOwnerWindow(this);
    if (auto* box = dynamic_cast<MessageBoxOperator*>(m_surroundings.messages.get()))
        box->setParent(this);
}

frmMain::~frmMain() = default;

void frmMain::Form_Load()
{
    ui.cboColor->addItem(QStringLiteral("BLACK"));
    ui.cboColor->addItem(QStringLiteral("WHITE"));
    ui.cboColor->setCurrentIndex(0);
    ui.optArrange[0]->setChecked(true);

    resumeOnError([&] { blnVideoActive = false; });
    resumeOnError([&] { ui.cmdGrab->setEnabled(false); });
    resumeOnError([&] { show(); });
    if (m_surroundings.videoConf) {
        resumeOnError([&] { m_surroundings.videoConf->showModal(); });
        resumeOnError([&] { strVideoConfFile = m_surroundings.videoConf->strVideoConfFilePath(); });
        resumeOnError([&] {
            if (!strVideoConfFile.isEmpty())
                startCamera();
        });
    }
    resumeOnError([&] { QelDisplayEx1.Initialize(); });
    resumeOnError([&] { QelDisplayEx1.SetImage(QelImageOrg); });
    resumeOnError([&] {
        if (!rectProcessArea)
            rectProcessArea = std::make_unique<QelRect>();
        rectProcessArea->X1(-1);
        rectProcessArea->X2(-1);
        rectProcessArea->Y1(-1);
        rectProcessArea->Y2(-1);
    });
}

void frmMain::Form_Resize() {}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    closeCamera();
    event->accept();
}

} // namespace qel
