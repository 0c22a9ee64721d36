#include "dialogs/frmFileLoad.h"

#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"
#include "dialogs/HandlerGuard.h"
#include "dialogs/PathDialogWindow.h"
#include "dialogs/PathLists.h"
#include "dialogs/Twips.h"

#include <QLabel>
#include <QPushButton>

namespace qel {

frmFileLoad::frmFileLoad(Operator& messages, FileDialogPlatform platform)
    : m_messages(messages)
    , m_platform(std::move(platform))
{
}

frmFileLoad::~frmFileLoad() = default;

void frmFileLoad::strPattern(const QString& pattern)
{
    m_pattern = pattern;
    controls().filFile->setPattern(pattern);
}

void frmFileLoad::showModal()
{
    const Controls& shown = controls();
    shown.drvFile->setFocus(); // tab order 0
    m_window.showModal();
}

const frmFileLoad::Controls& frmFileLoad::controls()
{
    if (!m_window.isLoaded())
        load();
    return m_controls;
}

void frmFileLoad::load()
{
    PathDialogWindow* window = &m_window.make(QStringLiteral("Load file"), 7020, 3495);
    Controls& c = m_controls;

    c.Label2 = new QLabel(QStringLiteral("Drive"), window);
    placeInTwips(c.Label2, 120, 120, 735, 255);
    c.drvFile = new DriveList(m_platform.volumes, window);
    placeInTwips(c.drvFile, 120, 360, 3375, 315);
    c.Label3 = new QLabel(QStringLiteral("Folder"), window);
    placeInTwips(c.Label3, 120, 840, 735, 195);
    c.dirFile = new FolderList(m_platform.volumes, window);
    placeInTwips(c.dirFile, 120, 1080, 3375, 1890);
    c.Label1 = new QLabel(QStringLiteral("File"), window);
    placeInTwips(c.Label1, 3600, 840, 735, 255);
    c.filFile = new FileList(window);
    placeInTwips(c.filFile, 3600, 1080, 3375, 1845);
    c.cmdOK = new QPushButton(QStringLiteral("OK"), window);
    placeInTwips(c.cmdOK, 3960, 3060, 1455, 375);
    c.cmdCancel = new QPushButton(QStringLiteral("Cancel"), window);
    placeInTwips(c.cmdCancel, 5520, 3060, 1455, 375);

    c.Label2->setBuddy(c.drvFile);
    c.Label3->setBuddy(c.dirFile);
    c.Label1->setBuddy(c.filFile);
    for (QPushButton* button : {c.cmdOK, c.cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QWidget::setTabOrder(c.drvFile, c.dirFile);
    QWidget::setTabOrder(c.dirFile, c.filFile);
    QWidget::setTabOrder(c.filFile, c.cmdOK);
    QWidget::setTabOrder(c.cmdOK, c.cmdCancel);

    keepListsInStep(
        *c.drvFile, *c.dirFile, *c.filFile, m_messages, {MessageIcon::None, applicationTitle()});
    QObject::connect(c.cmdOK, &QPushButton::clicked, window,
        [this] { runHandler("OK", [this] { cmdOK_Click(); }); });
    QObject::connect(c.cmdCancel, &QPushButton::clicked, window,
        [this] { runHandler("Cancel", [this] { cmdCancel_Click(); }); });
    QObject::connect(window, &PathDialogWindow::closeBoxPressed, window, [this] {
        // Nothing was chosen: the caller reads the empty result as such.
        m_filePath.clear();
        unload();
    });

    Form_Load();
}

void frmFileLoad::Form_Load()
{
    const QString applicationFolder = m_platform.applicationFolder();
    m_controls.filFile->setPattern(m_pattern);
    m_controls.drvFile->setDrive(applicationFolder);
    m_controls.dirFile->setPath(applicationFolder);
}

void frmFileLoad::cmdOK_Click()
{
    const Controls& c = controls();
    if (!c.filFile->hasSelection()) {
        m_messages.message(QStringLiteral("The file is not chosen."), MessageIcon::Exclamation,
            QStringLiteral("Error"));
        return;
    }
    m_filePath = joinPath(c.filFile->path(), c.filFile->fileName());
    unload();
}

void frmFileLoad::cmdCancel_Click()
{
    m_filePath.clear();
    unload();
}

void frmFileLoad::unload()
{
    m_controls = {};
    m_window.unload();
}

} // namespace qel
