/*
 * Wires a dialog's drive, folder and file lists together through signals, so that a change passes
 * from drive to folder to files. Each slot does its work inside runHandler, and a folder that
 * cannot be listed ends as a message to the Operator.
 */
#include "dialogs/PathLists.h"

#include "support/Guards.h"

namespace qel {

QString joinPath(const QString& folder, const QString& name)
{
    // "/" and "a.ini" give "/a.ini"; "/home" and "a.ini" give "/home/a.ini".
    return endsInSeparator(folder) ? folder + name : folder + u'/' + name;
}

QString describeFailure(const PlatformError& error)
{
    return QString::number(error.code) + QStringLiteral(" : ") + error.description;
}

void followDriveChange(
    DriveList& drive, FolderList& folder, Operator& messages, const ListFailureNotice& notice)
{
    PlatformError error;
    if (folder.setPath(drive.rootPath(), &error))
        return;
    messages.message(describeFailure(error), notice.icon, notice.title);
    // The folder list still shows the folder from before the failed change; going back to its
    // drive notifies again and so runs this handler for that drive. Nothing is retried.
    drive.setDrive(folder.path());
}

void keepListsInStep(DriveList& drive, FolderList& folder, FileList& files, Operator& messages,
    const ListFailureNotice& notice)
{
    // files is the context object, so the connection ends when either list is destroyed and the
    // captured references are not used after that.
    QObject::connect(&folder, &FolderList::pathChanged, &files,
        [&folder, &files] { runHandler("Folder change", [&] { files.setPath(folder.path()); }); });
    QObject::connect(
        &drive, &DriveList::driveChanged, &folder, [&drive, &folder, &messages, notice] {
            runHandler("Drive change", [&] { followDriveChange(drive, folder, messages, notice); });
        });
    showFolderOpenFailures(folder, messages, notice);
}

void showFolderOpenFailures(FolderList& folder, Operator& messages, const ListFailureNotice& notice)
{
    // notice is captured by value because the caller may pass a temporary, as with
    // plainFailureNotice().
    QObject::connect(
        &folder, &FolderList::openFailed, &folder, [&messages, notice](const PlatformError& error) {
            runHandler("Folder open",
                [&] { messages.message(describeFailure(error), notice.icon, notice.title); });
        });
}

} // namespace qel
