#include "dialogs/frmSelectVideoConfFile.h"

#include "common/ControlFont.h"
#include "common/Operator.h"
#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"
#include "dialogs/PathLists.h"
#include "dialogs/PlatformError.h"
#include "dialogs/Twips.h"
#include "support/Guards.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace qel {

namespace {

// The window has no Cancel: Escape does what the close box does, nothing more, and Enter
// presses no button.
class VideoConfWindow final : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

frmSelectVideoConfFile::frmSelectVideoConfFile(
    Operator& messages, QString defaultFolder, VolumeSource volumes)
    : m_messages(messages)
    , m_defaultFolder(std::move(defaultFolder))
    , m_volumes(std::move(volumes))
{
}

frmSelectVideoConfFile::~frmSelectVideoConfFile() = default;

void frmSelectVideoConfFile::showModal()
{
    buildWindow();
    Form_Load();
    const int outcome = m_window->exec();
    // The handlers set the result only on OK; the close box means that no camera is used.
    if (outcome != QDialog::Accepted)
        m_result.clear();
    m_controls = {};
    m_window.reset();
}

void frmSelectVideoConfFile::buildWindow()
{
    m_window = std::make_unique<VideoConfWindow>(nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
            | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QDialog* window = m_window.get();
    window->setWindowTitle(QStringLiteral("Selection Of The Video Configuration"));
    window->setModal(true);
    window->setFont(controlFont());
    window->setFixedSize(pixelsOfTwips(8070), pixelsOfTwips(5400));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }

    auto& ui = m_controls;
    ui.Label1 = new QLabel(QStringLiteral("Please select the video configuration file - "
                                          "V4L2/GenICam/test pattern."),
        window);
    placeInTwips(ui.Label1, 240, 120, 6015, 255);
    ui.Label2 = new QLabel(QStringLiteral("(The capture card is not available)"), window);
    placeInTwips(ui.Label2, 240, 480, 4575, 255);
    ui.drvConfFile = new DriveList(m_volumes, window);
    placeInTwips(ui.drvConfFile, 120, 960, 3855, 315);
    ui.dirConfFile = new FolderList(m_volumes, window);
    placeInTwips(ui.dirConfFile, 120, 1320, 3855, 3240);
    ui.filConfFile = new FileList(window);
    placeInTwips(ui.filConfFile, 4080, 1320, 3855, 3210);
    ui.chkNotUseCamera = new QCheckBox(
        QStringLiteral("Camera input is not required.(Will read directly from file)"), window);
    placeInTwips(ui.chkNotUseCamera, 240, 4800, 5055, 375);
    ui.cmdOK = new QPushButton(QStringLiteral("OK"), window);
    placeInTwips(ui.cmdOK, 5880, 4800, 2055, 375);
    ui.cmdOK->setAutoDefault(false);
    ui.cmdOK->setDefault(false);

    // Tab order 0 to 6; the labels take no focus.
    QWidget::setTabOrder(ui.drvConfFile, ui.dirConfFile);
    QWidget::setTabOrder(ui.dirConfFile, ui.filConfFile);
    QWidget::setTabOrder(ui.filConfFile, ui.cmdOK);
    QWidget::setTabOrder(ui.cmdOK, ui.chkNotUseCamera);
    ui.drvConfFile->setFocus();

    // No exception leaves these slots: a failing handler ends there and the dialog stays usable.
    QObject::connect(ui.chkNotUseCamera, &QCheckBox::clicked, window,
        [this] { runHandler("Check box click", [this] { chkNotUseCamera_Click(); }); });
    QObject::connect(ui.dirConfFile, &FolderList::pathChanged, window,
        [this] { runHandler("Folder change", [this] { dirConfFile_Change(); }); });
    QObject::connect(ui.drvConfFile, &DriveList::driveChanged, window,
        [this] { runHandler("Drive change", [this] { drvConfFile_Change(); }); });
    // A folder the operator opens but that cannot be listed is told as the file dialogs tell
    // it; the lists stay where they were.
    showFolderOpenFailures(*ui.dirConfFile, m_messages, plainFailureNotice());
    QObject::connect(ui.cmdOK, &QPushButton::clicked, window,
        [this] { runHandler("OK click", [this] { cmdOK_Click(); }); });
}

void frmSelectVideoConfFile::Form_Load()
{
    auto& ui = m_controls;
    // The folder exists when it can be listed; a missing one is no failure.
    if (!listingFailure(m_defaultFolder)) {
        ui.drvConfFile->setDrive(m_defaultFolder);
        ui.dirConfFile->setPath(m_defaultFolder);
    }
    ui.filConfFile->setPattern(QStringLiteral("*.ini"));
}

void frmSelectVideoConfFile::chkNotUseCamera_Click()
{
    auto& ui = m_controls;
    const bool enabled = !ui.chkNotUseCamera->isChecked();
    ui.drvConfFile->setEnabled(enabled);
    ui.dirConfFile->setEnabled(enabled);
    ui.filConfFile->setEnabled(enabled);
}

void frmSelectVideoConfFile::dirConfFile_Change()
{
    m_controls.filConfFile->setPath(m_controls.dirConfFile->path());
}

void frmSelectVideoConfFile::drvConfFile_Change()
{
    // The same handler as the file dialogs': on failure the message, then back to the drive of
    // the folder still shown, which moves the folder list to that drive's root in turn.
    followDriveChange(*m_controls.drvConfFile, *m_controls.dirConfFile, m_messages,
        ListFailureNotice {MessageIcon::Exclamation, QStringLiteral("Error")});
}

void frmSelectVideoConfFile::cmdOK_Click()
{
    auto& ui = m_controls;
    if (ui.chkNotUseCamera->isChecked()) {
        m_result.clear();
        m_window->accept();
        return;
    }
    if (!ui.filConfFile->hasSelection()) {
        m_messages.message(QStringLiteral("The video setting file is not chosen."),
            MessageIcon::Exclamation, QStringLiteral("Error"));
        return;
    }
    m_result = joinPath(ui.filConfFile->path(), ui.filConfFile->fileName());
    m_window->accept();
}

} // namespace qel
