#include "dialogs/frmFileSave.h"

#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"
#include "dialogs/HandlerGuard.h"
#include "dialogs/PathLists.h"
#include "dialogs/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qel {

frmFileSave::frmFileSave(Operator& messages, FileDialogPlatform platform)
    : m_messages(messages)
    , m_platform(std::move(platform))
{
}

frmFileSave::~frmFileSave() = default;

void frmFileSave::strPattern(const QString& pattern)
{
    m_pattern = pattern;
    controls().filFile->setPattern(pattern);
}

void frmFileSave::showModal()
{
    const Controls& shown = controls();
    shown.cmdCancel->setFocus(); // tab order 0
    m_window.showModal();
}

const frmFileSave::Controls& frmFileSave::controls()
{
    if (!m_window.isLoaded())
        load();
    return m_controls;
}

void frmFileSave::load()
{
    PathDialogWindow* window = &m_window.make(QStringLiteral("Save file"), 7020, 3510);
    Controls& c = m_controls;

    c.Label2 = new QLabel(QStringLiteral("Drive"), window);
    placeInTwips(c.Label2, 120, 120, 735, 255);
    c.drvFile = new DriveList(m_platform.volumes, window);
    placeInTwips(c.drvFile, 120, 360, 3375, 315);
    c.Label3 = new QLabel(QStringLiteral("Folder"), window);
    placeInTwips(c.Label3, 120, 840, 735, 195);
    c.dirFile = new FolderList(m_platform.volumes, window);
    placeInTwips(c.dirFile, 120, 1080, 3375, 1890);
    c.Label1 = new QLabel(QStringLiteral("Save file"), window);
    placeInTwips(c.Label1, 3600, 120, 1335, 255);
    c.txtFilename = new QLineEdit(window);
    placeInTwips(c.txtFilename, 3600, 360, 3375, 330);
    c.filFile = new FileList(window);
    placeInTwips(c.filFile, 3600, 1080, 3375, 1845);
    c.cmdOK = new QPushButton(QStringLiteral("OK"), window);
    placeInTwips(c.cmdOK, 3840, 3060, 1455, 375);
    c.cmdCancel = new QPushButton(QStringLiteral("Cancel"), window);
    placeInTwips(c.cmdCancel, 5400, 3060, 1455, 375);

    c.Label2->setBuddy(c.drvFile);
    c.Label3->setBuddy(c.dirFile);
    c.Label1->setBuddy(c.txtFilename);
    c.txtFilename->setAccessibleName(QStringLiteral("Save file"));
    for (QPushButton* button : {c.cmdOK, c.cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QWidget::setTabOrder(c.cmdCancel, c.cmdOK);
    QWidget::setTabOrder(c.cmdOK, c.filFile);
    QWidget::setTabOrder(c.filFile, c.dirFile);
    QWidget::setTabOrder(c.dirFile, c.drvFile);
    QWidget::setTabOrder(c.drvFile, c.txtFilename);

    keepListsInStep(
        *c.drvFile, *c.dirFile, *c.filFile, m_messages, {MessageIcon::None, applicationTitle()});
    QObject::connect(c.filFile, &FileList::fileClicked, window,
        [this] { runHandler("File click", [this] { filFile_Click(); }); });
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

void frmFileSave::Form_Load()
{
    const QString applicationFolder = m_platform.applicationFolder();
    m_controls.filFile->setPattern(m_pattern);
    m_controls.drvFile->setDrive(applicationFolder);
    m_controls.dirFile->setPath(applicationFolder);
}

void frmFileSave::filFile_Click()
{
    const Controls& c = controls();
    c.txtFilename->setText(c.filFile->fileName());
}

void frmFileSave::cmdOK_Click()
{
    const Controls& c = controls();
    const QString name = c.txtFilename->text();
    if (name.isEmpty()) { // blanks are a name
        m_messages.message(QStringLiteral("Please input a file name."), MessageIcon::Exclamation,
            QStringLiteral("Error"));
        return;
    }
    // The open folder, not a highlighted one; the name as typed.
    QString path = joinPath(c.dirFile->path(), name);
    // A dot anywhere in the path, folders included, counts as an extension.
    if (!path.contains(u'.'))
        path += u'.' + m_defaultExtension;
    m_filePath = path;
    unload();
}

void frmFileSave::cmdCancel_Click()
{
    m_filePath.clear();
    unload();
}

void frmFileSave::unload()
{
    m_controls = {};
    m_window.unload();
}

} // namespace qel
