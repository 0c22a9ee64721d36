/*
 * Supplies the executable's folder and the mounted volumes as functions, evaluated only when
 * called.
 */
#include "dialogs/FileDialogPlatform.h"

#include <QCoreApplication>

namespace qel {

FileDialogPlatform FileDialogPlatform::standard()
{
    return {[] { return QCoreApplication::applicationDirPath(); }, mountedVolumes};
}

} // namespace qel
