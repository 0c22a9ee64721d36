#include "app/frmMain.h"

#include "app/ArrangeIcons.h"
#include "app/NumericKeyFilter.h"
#include "common/CaptionFit.h"
#include "common/ControlFont.h"
#include "common/FrameBox.h"
#include "support/Guards.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace qel {

namespace {

// The window is designed in twips; 15 twips make one logical pixel (96 DPI), and Qt's
// high-DPI scaling takes it from there. Only final values are rounded to pixels.
constexpr float twipsPerPixel = 15.0f;

// The layout rule works on the outer size of the window. Window managers report their frame
// late or not at all, so the classic frame of the design (120 x 405 twips) stands for it.
constexpr float frameWidth = 120.0f;
constexpr float frameHeight = 405.0f;

int pixelsOf(float twips)
{
    return int(std::lround(twips / twipsPerPixel));
}

// A width or height; the layout rule has no lower bound of its own, so sizes stop at zero.
int sizeInPixels(float twips)
{
    return pixelsOf(std::max(twips, 0.0f));
}

float twipsOf(int pixels)
{
    return float(pixels) * twipsPerPixel;
}

void place(QWidget* control, float left, float top, float width, float height)
{
    control->setGeometry(pixelsOf(left), pixelsOf(top), sizeInPixels(width), sizeInPixels(height));
}

template <typename Control> Control* withControlFont(Control* control)
{
    control->setFont(controlFont());
    return control;
}

QPushButton* commandButton(const QString& caption, QWidget* container)
{
    auto* button = withControlFont(new QPushButton(caption, container));
    // No button is the default or the cancel button: Enter and Escape trigger nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The border at half the caption's height, where the design has it: the top rows of Frame3
// sit just below the caption.
QGroupBox* frame(const QString& caption, QWidget* container)
{
    return withControlFont(new FrameBox(caption, container));
}

// Labels keep to the top of their area, as the design's labels do; Label2 wraps onto its
// second line.
QLabel* label(const QString& caption, QWidget* container, Qt::Alignment horizontal)
{
    auto* text = withControlFont(new QLabel(caption, container));
    text->setAlignment(horizontal | Qt::AlignTop);
    return text;
}

QLineEdit* numericBox(const QString& text, QWidget* container)
{
    auto* box = withControlFont(new QLineEdit(text, container));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void onClick(QPushButton* button, frmMain* window, void (frmMain::*command)(), const char* name)
{
    QObject::connect(button, &QPushButton::clicked, window,
        [window, command, name] { runHandler(name, [&] { (window->*command)(); }); });
}

// The labelling order buttons and their icons, by index: button left, top, width; icon left,
// top; the button's place in the focus order. All buttons are 210 twips high.
struct ArrangePlace {
    float left, top, width;
    float iconLeft, iconTop;
    int tab;
};
constexpr std::array<ArrangePlace, arrangeOrderCount> arrangePlaces {{
    {240, 255, 375, 480, 240, 30},
    {945, 255, 390, 1215, 240, 31},
    {1680, 255, 360, 1935, 240, 29},
    {2385, 255, 300, 2610, 240, 28},
    {240, 735, 375, 480, 720, 35},
    {960, 735, 375, 1200, 720, 34},
    {1695, 735, 390, 1935, 720, 33},
    {2400, 735, 315, 2640, 720, 32},
}};

constexpr QRgb rowIconBackground = 0xffe0e0e0; // light grey 224 behind the row orders 0 to 3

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
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(pixelsOf(11595), pixelsOf(9465)); // the client area; the system places the window

    createControls();
    setTabOrderOfControls();
    connectCommands();
    connectSizeWindow();
    connectAutomaticThreshold();

    QelROI1.setOwnerWindow(this);
    if (!m_surroundings.messages)
        m_surroundings.messages = std::make_unique<SilentOperator>();
    m_surroundings.messages->setOwnerWindow(this);
}

frmMain::~frmMain() = default;

void frmMain::createControls()
{
    ui.cmdGrab = commandButton(QStringLiteral("Grab"), this);
    place(ui.cmdGrab, 120, 60, 1575, 495);
    ui.cmdLoadImage = commandButton(QStringLiteral("Load Image"), this);
    place(ui.cmdLoadImage, 1920, 60, 1575, 495);

    ui.Frame2 = frame(QStringLiteral("Binarization"), this);
    place(ui.Frame2, 120, 660, 3375, 855);
    ui.Label1 = label(QStringLiteral("Threshold"), ui.Frame2, Qt::AlignRight);
    place(ui.Label1, 360, 360, 975, 255);
    ui.txtBinLevel = numericBox(QStringLiteral("128"), ui.Frame2);
    place(ui.txtBinLevel, 1440, 300, 735, 315);
    ui.cmdApplyBinLevel = commandButton(QStringLiteral("Trial"), ui.Frame2);
    place(ui.cmdApplyBinLevel, 2280, 300, 615, 315);

    ui.Frame1 = frame(QStringLiteral("Particle Size Distribution Measurement"), this);
    place(ui.Frame1, 120, 1560, 3375, 4215);
    ui.Label2 = label(QStringLiteral("Number of division"), ui.Frame1, Qt::AlignHCenter);
    ui.Label2->setWordWrap(true);
    place(ui.Label2, 360, 240, 1215, 495);
    ui.txtDivideNum = numericBox(QStringLiteral("20"), ui.Frame1);
    place(ui.txtDivideNum, 1440, 300, 975, 315);
    ui.Label3 = label(QStringLiteral("Area maximum"), ui.Frame1, Qt::AlignLeft);
    place(ui.Label3, 240, 840, 1455, 255);
    ui.txtMaxSize = numericBox(QStringLiteral("300"), ui.Frame1);
    place(ui.txtMaxSize, 1440, 780, 975, 315);
    ui.Label4 = label(QStringLiteral("Area minimum"), ui.Frame1, Qt::AlignRight);
    place(ui.Label4, 240, 1260, 1095, 255);
    ui.txtMinSize = numericBox(QStringLiteral("5"), ui.Frame1);
    place(ui.txtMinSize, 1440, 1200, 975, 315);
    ui.Label5 = label(QStringLiteral("Object color"), ui.Frame1, Qt::AlignLeft);
    place(ui.Label5, 360, 1680, 1215, 195);
    ui.cboColor = withControlFont(new QComboBox(ui.Frame1)); // a list: nothing can be typed
    ui.cboColor->setEditable(false);
    place(ui.cboColor, 1440, 1620, 1455, 315);

    ui.Frame3 = frame(QStringLiteral("Labeling"), ui.Frame1);
    place(ui.Frame3, 120, 2040, 3135, 1095);
    createArrangeButtons();

    ui.chkWndTouch = withControlFont(new QCheckBox(QStringLiteral("Window touch"), ui.Frame1));
    place(ui.chkWndTouch, 240, 3300, 1455, 255);
    ui.cmdClear = commandButton(QStringLiteral("Clear"), ui.Frame1);
    place(ui.cmdClear, 120, 3600, 1455, 495);
    ui.cmdExeRegion = commandButton(QStringLiteral("Select Process Area"), ui.Frame1);
    place(ui.cmdExeRegion, 1800, 3600, 1455, 495);

    ui.cmdExecute = commandButton(QStringLiteral("Execute"), this);
    place(ui.cmdExecute, 120, 5880, 3375, 495);
    ui.cmdSaveImage = commandButton(QStringLiteral("Save Image"), this);
    place(ui.cmdSaveImage, 1920, 6480, 1575, 495);

    ui.QelDisplayEx1 = QelDisplayEx1.widget();
    ui.QelDisplayEx1->setParent(this);
    m_components.QelDisplayEx1.release(); // Qt parenting owns the display from here on
    place(ui.QelDisplayEx1, 3600, 60, 7935, 7455);

    ui.txtResult = withControlFont(new ResultTextBox(this));
    ui.txtResult->setText(QStringLiteral("Text1"));
    place(ui.txtResult, 3600, 7620, 7935, 1815);

    // In the stand-in font "Select Process Area" is wider than the room its button's style
    // leaves (99 pixels against 95); such a caption is narrowed, on its own button alone.
    for (QPushButton* button : findChildren<QPushButton*>())
        narrowCaptionToFit(*button);

    auto* keyFilter = new NumericKeyFilter(this);
    for (QLineEdit* box : {ui.txtBinLevel, ui.txtDivideNum, ui.txtMaxSize, ui.txtMinSize})
        keyFilter->watch(box);
}

void frmMain::createArrangeButtons()
{
    // Radio buttons sharing a parent form one exclusive group, the whole of Frame3.
    for (int index = 0; index < arrangeOrderCount; ++index) {
        const ArrangePlace& at = arrangePlaces[std::size_t(index)];
        auto* button = new QRadioButton(ui.Frame3);
        place(button, at.left, at.top, at.width, 210);
        ui.optArrange[std::size_t(index)] = button;

        auto* picture = new QLabel(ui.Frame3);
        const QPixmap icon = QPixmap::fromImage(arrangeIcon(index));
        picture->setPixmap(icon);
        picture->setFrameShape(QFrame::NoFrame);
        place(picture, at.iconLeft, at.iconTop, twipsOf(icon.width()), twipsOf(icon.height()));
        if (index < 4) {
            QPalette background = picture->palette();
            background.setColor(QPalette::Window, QColor::fromRgb(rowIconBackground));
            picture->setPalette(background);
            picture->setAutoFillBackground(true);
        }
        ui.Picture1[std::size_t(index)] = picture;
    }
    // The group is one stop in the focus order, at its selected button, as option groups
    // are; the arrow keys move the selection within it.
    auto keepTabStopOnSelection = [this] {
        for (QRadioButton* button : ui.optArrange)
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton* button : ui.optArrange)
        connect(button, &QRadioButton::toggled, this, keepTabStopOnSelection);
    keepTabStopOnSelection();
}

void frmMain::setTabOrderOfControls()
{
    // The focus order of the design; labels, frames and pictures take no focus and are left
    // out of the chain.
    std::vector<std::pair<int, QWidget*>> stops {
        {0, ui.cmdGrab},
        {1, ui.cmdLoadImage},
        {2, ui.cmdSaveImage},
        {4, ui.cboColor},
        {5, ui.txtMaxSize},
        {6, ui.txtMinSize},
        {7, ui.chkWndTouch},
        {11, ui.cmdClear},
        {12, ui.cmdExeRegion},
        {13, ui.txtDivideNum},
        {15, ui.txtResult},
        {17, ui.txtBinLevel},
        {36, ui.cmdExecute},
        {37, ui.cmdApplyBinLevel},
        {38, ui.QelDisplayEx1},
    };
    for (int index = 0; index < arrangeOrderCount; ++index)
        stops.emplace_back(
            arrangePlaces[std::size_t(index)].tab, ui.optArrange[std::size_t(index)]);
    std::sort(stops.begin(), stops.end(),
        [](const auto& left, const auto& right) { return left.first < right.first; });
    for (std::size_t i = 1; i < stops.size(); ++i)
        setTabOrder(stops[i - 1].second, stops[i].second);
}

void frmMain::connectCommands()
{
    onClick(ui.cmdExecute, this, &frmMain::cmdExecute_Click, "cmdExecute_Click");
    onClick(ui.cmdClear, this, &frmMain::cmdClear_Click, "cmdClear_Click");
    onClick(ui.cmdApplyBinLevel, this, &frmMain::cmdApplyBinLevel_Click, "cmdApplyBinLevel_Click");
    onClick(ui.cmdLoadImage, this, &frmMain::cmdLoadImage_Click, "cmdLoadImage_Click");
    onClick(ui.cmdSaveImage, this, &frmMain::cmdSaveImage_Click, "cmdSaveImage_Click");
    onClick(ui.cmdGrab, this, &frmMain::cmdGrab_Click, "cmdGrab_Click");
    onClick(ui.cmdExeRegion, this, &frmMain::cmdExeRegion_Click, "cmdExeRegion_Click");
    connectDisplayViews();
}

void frmMain::Form_Load()
{
    ui.cboColor->addItem(QStringLiteral("BLACK"));
    ui.cboColor->addItem(QStringLiteral("WHITE"));
    ui.cboColor->setCurrentIndex(0);
    ui.optArrange[0]->setChecked(true);

    // From here on a failing step is skipped and the sequence goes on.
    resumeOnError([&] { blnVideoActive = false; });
    resumeOnError([&] { ui.cmdGrab->setEnabled(false); });
    resumeOnError([&] { show(); }); // the layout rule runs for the first show
    if (m_surroundings.videoConf) {
        resumeOnError([&] { m_surroundings.videoConf->showModal(); });
        resumeOnError([&] { strVideoConfFile = m_surroundings.videoConf->strVideoConfFilePath(); });
        resumeOnError([&] {
            if (!strVideoConfFile.isEmpty())
                startCamera();
        });
        resumeOnError([&] { readConfigurationScale(); });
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

void frmMain::Form_Resize()
{
    if (windowState() & Qt::WindowMinimized)
        return;
    QWidget& display = *ui.QelDisplayEx1;
    ResultTextBox& result = *ui.txtResult;
    const float windowWidth = twipsOf(width()) + frameWidth;
    const float windowHeight = twipsOf(height()) + frameHeight;
    const float displayLeft = twipsOf(display.x());
    const float displayTop = twipsOf(display.y());

    display.resize(sizeInPixels(windowWidth - displayLeft - 200.0f), display.height());
    display.resize(display.width(),
        sizeInPixels(windowHeight - displayTop - twipsOf(result.height()) - 500.0f));
    // The result box follows the display as it really came out, rounded or bounded.
    result.resize(sizeInPixels(twipsOf(display.width())), result.height());
    result.move(result.x(), pixelsOf(twipsOf(display.height()) + displayTop + 50.0f));
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    runHandler("Form_Resize", [this] { Form_Resize(); });
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Restoring or maximising may keep the size, so the change of state runs the rule too.
    if (event->type() == QEvent::WindowStateChange)
        runHandler("Form_Resize", [this] { Form_Resize(); });
}

void frmMain::closeEvent(QCloseEvent* event)
{
    runHandler("Form_Unload", [this] { closeCamera(); });
    event->accept(); // the close is never refused
}

} // namespace qel
