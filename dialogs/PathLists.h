#pragma once

#include "common/Operator.h"
#include "dialogs/DriveList.h"
#include "dialogs/FileList.h"
#include "dialogs/FolderList.h"

#include <QString>

namespace qel {

// How a dialog shows a platform failure of its lists ("code : description").
struct ListFailureNotice {
    MessageIcon icon = MessageIcon::None;
    QString title;
};

// How the file dialogs show a failure of their lists, and every dialog a folder that cannot
// be opened: no icon, the application's title.
inline ListFailureNotice plainFailureNotice()
{
    return {MessageIcon::None, applicationTitle()};
}

// The folder, then a separator unless the folder already ends in one (a root folder), then
// the name.
QString joinPath(const QString& folder, const QString& name);

// "code : description", as the dialogs show a platform failure.
QString describeFailure(const PlatformError& error);

// Keeps a dialog's three lists in step, as the path dialogs rely on:
// - folder change: the file list follows the folder list's path;
// - drive change: the folder list moves to the new drive's root folder; when that folder
//   cannot be listed, the failure is shown and the drive list goes back to the volume of the
//   folder still shown (which moves the folder list to that volume's root: itself a change);
// - a folder the operator opens but that cannot be listed: the failure is shown, the folder
//   list stays where it was.
// The connections live as long as the lists; messages must outlive them.
void keepListsInStep(DriveList& drive, FolderList& folder, FileList& files, Operator& messages,
    const ListFailureNotice& notice);

// Shows each folder the operator opens in the folder list but that cannot be listed; the list
// stays where it was. keepListsInStep connects it too. messages must outlive the list.
void showFolderOpenFailures(
    FolderList& folder, Operator& messages, const ListFailureNotice& notice);

// The drive-change handler on its own, as keepListsInStep connects it.
void followDriveChange(
    DriveList& drive, FolderList& folder, Operator& messages, const ListFailureNotice& notice);

} // namespace qel
