/*
 * Builds the open dialog's window and turns the file list's selection into the result path.
 * Without a selection, OK shows a message and returns before unloadWith.
 */
#include "dialogs/frmFileLoad.h"

namespace qel {

frmFileLoad::frmFileLoad(Operator& messages, FileDialogPlatform platform)
    : FileDialogBase(messages, std::move(platform))
{
}

frmFileLoad::~frmFileLoad() = default;

void frmFileLoad::load()
{
    PathDialogWindow& window = makeWindow(QStringLiteral("Load file"), 7020, 3495);
    Controls& c = m_controls;

    addDriveAndFolderLists(window);
    c.Label1 = new QLabel(QStringLiteral("File"), &window);
    placeInTwips(c.Label1, 3600, 840, 735, 255);
    addFileList(window);
    addCommandButtons(window, 3960);

    // Needs the controls that the add functions stored in m_controls. Each setTabOrder call puts
    // its second widget after its first, so the calls follow the chain from front to back.
    c.Label1->setBuddy(c.filFile);
    QWidget::setTabOrder(c.drvFile, c.dirFile);
    QWidget::setTabOrder(c.dirFile, c.filFile);
    QWidget::setTabOrder(c.filFile, c.cmdOK);
    QWidget::setTabOrder(c.cmdOK, c.cmdCancel);

    finishLoad(window);
}

void frmFileLoad::cmdOK_Click()
{
    const Controls& c = controls();
    if (!c.filFile->hasSelection()) {
        m_messages.message(QStringLiteral("The file is not chosen."), MessageIcon::Exclamation,
            QStringLiteral("Error"));
        return;
    }
    unloadWith(joinPath(c.filFile->path(), c.filFile->fileName()));
}

} // namespace qel
