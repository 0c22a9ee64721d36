/*
 * Tests whether a folder can be listed by opening and closing it, without reading an entry.
 */
#include "dialogs/PlatformError.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <system_error>

namespace qel {

std::optional<PlatformError> listingFailure(const QString& folder)
{
    DIR* stream = ::opendir(QFile::encodeName(folder).constData());
    if (!stream) {
        // Saved before the text is built, since later calls may overwrite errno.
        const int code = errno;
        return PlatformError {code, QString::fromStdString(std::generic_category().message(code))};
    }
    ::closedir(stream);
    return std::nullopt;
}

} // namespace qel
