#pragma once

#include "dialogs/Volumes.h"

#include <QString>

#include <functional>

namespace qel {

// What the file dialogs take from the machine, replaceable in tests.
struct FileDialogPlatform {
    // The application's folder: the one that holds the program's executable.
    std::function<QString()> applicationFolder;
    // The volumes the drive list offers (and whose roots the folder list knows).
    VolumeSource volumes;

    static FileDialogPlatform standard();
};

} // namespace qel
