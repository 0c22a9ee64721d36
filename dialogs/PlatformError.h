#pragma once

#include <QString>

#include <optional>

namespace qel {

// A failure of the operating system as the dialogs show it: "code : description".
struct PlatformError {
    int code = 0; // errno
    QString description; // the system's text for the code
};

// Whether a folder can be listed (opened for reading its entries). The failure carries errno
// and its text: ENOENT for a folder that is not there, EACCES for one that may not be read,
// ENOTDIR for a file.
std::optional<PlatformError> listingFailure(const QString& folder);

} // namespace qel
