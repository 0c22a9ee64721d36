/*
 * Builds the save dialog's window and composes the result from the open folder and the typed name.
 * A click in the file list copies the name into txtFilename, and OK takes the name from that box
 * alone, whether picked or typed.
 */
#include "dialogs/frmFileSave.h"

#include <QLineEdit>

namespace qel {

frmFileSave::frmFileSave(Operator& messages, FileDialogPlatform platform)
    : FileDialogBase(messages, std::move(platform))
{
}

frmFileSave::~frmFileSave() = default;

void frmFileSave::load()
{
    PathDialogWindow& window = makeWindow(QStringLiteral("Save file"), 7020, 3510);
    Controls& c = m_controls;

    addDriveAndFolderLists(window);
    c.Label1 = new QLabel(QStringLiteral("Save file"), &window);
    placeInTwips(c.Label1, 3600, 120, 1335, 255);
    c.txtFilename = new QLineEdit(&window);
    placeInTwips(c.txtFilename, 3600, 360, 3375, 330);
    addFileList(window);
    addCommandButtons(window, 3840);

    c.Label1->setBuddy(c.txtFilename);
    c.txtFilename->setAccessibleName(QStringLiteral("Save file"));
    // The chain starts at Cancel, where the focus begins, and each call extends it by one widget,
    // so the order of the calls matters.
    QWidget::setTabOrder(c.cmdCancel, c.cmdOK);
    QWidget::setTabOrder(c.cmdOK, c.filFile);
    QWidget::setTabOrder(c.filFile, c.dirFile);
    QWidget::setTabOrder(c.dirFile, c.drvFile);
    QWidget::setTabOrder(c.drvFile, c.txtFilename);

    // The window is the context object: the connection goes with it, and each load makes a new
    // one.
    QObject::connect(c.filFile, &FileList::fileClicked, &window,
        [this] { runHandler("File click", [this] { filFile_Click(); }); });
    finishLoad(window);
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
    // With the extension "txt", "/home/me" and "map" give "/home/me/map.txt", while "/home/me.old"
    // and "map" stay "/home/me.old/map".
    unloadWith(path);
}

} // namespace qel
