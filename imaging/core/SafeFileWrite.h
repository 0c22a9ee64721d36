#pragma once

#include "imaging/core/BmpFileAccess.h"

#include <cstdint>
#include <span>
#include <string>

namespace qel {

// Makes the file at `path` (UTF-8) hold exactly `bytes`, so that nothing is ever lost:
//  1. the bytes go to a new temporary file ".NAME.XXXXXX" in the target's own folder (so the
//     rename below stays on one file system), created with the existing file's permissions
//     or, for a new file, 0666 less the umask;
//  2. every write is checked for its full length, the file is fdatasync'ed, its size checked
//     and its close checked;
//  3. it is renamed over the target (readers see the old file or the new one, never a mix);
//  4. the folder is fsync'ed, so that the rename itself survives a power loss.
// On a failure in steps 1-3 the temporary file is removed and the existing file is
// byte-identical to what it was. A failing folder sync (an input/output error) is reported
// as WriteFailed although the new file is already in place; a folder that cannot be opened
// or synced at all is skipped. A symbolic link is followed and its target replaced; an
// existing target that is not a regular file is refused (TargetIsFolder, NotRegularFile).
// Returns Success or one of NoFilePath, FolderNotFound, PermissionDenied, TargetIsFolder,
// NotRegularFile, DiskFull, WriteFailed; `detail` names the failed step with the system's
// text. Never throws.
BmpError writeFileSafely(
    const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail);

} // namespace qel
