#pragma once

#include "imaging/core/bitmap/BmpError.h"
#include "support/Failure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace qel {

// The system calls a safe write makes, one member each, with the system's own signatures
// (open always with a mode). A default-made table calls the system; a test replaces a member
// to record the order of the calls or to make one fail with the errno it sets.
struct SafeWriteSystem {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fdatasync;
    std::function<int(int fd)> fsync;
    std::function<int(int fd, struct stat* info)> fstat;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd)> close;
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, int flags)>
        linkat;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;

    SafeWriteSystem(); // every member calls the system
};

// Makes the file at `path` hold exactly `bytes` in two steps, so that nothing is ever lost and
// several files can be made ready before any of them replaces its old version.
//
// prepare:
//  1. an existing target must be a regular file that this process may open for writing
//     (PermissionDenied otherwise: the rename below would need only the folder's permission,
//     and must not let anyone replace a file they may not write); a symbolic link is followed
//     and its target replaced;
//  2. the bytes go to a new temporary file in the target's own folder (so that the rename stays
//     on one file system) with the existing file's owner, where the process may set it, and
//     permissions, or 0666 less the umask for a new file. The file is made unnamed (O_TMPFILE)
//     so that a process killed before the commit leaves nothing behind; on a file system
//     without unnamed files (or without /proc to link one) it is a hidden ".NAME.XXXXXX" from
//     the start;
//  3. every write is checked for its full length, the file is fdatasync'ed and its size checked.
// commit:
//  4. the unnamed file is linked under a hidden ".NAME.XXXXXX" through /proc/self/fd, closed
//     (the close checked), and renamed over the target: readers see the old file or the new
//     one, never a mix;
//  5. the folder is fsync'ed, so that the rename itself survives a power loss.
// On a failure in steps 1-4 the temporary file is removed and the existing file is
// byte-identical to what it was; so it is when a prepared file is destroyed uncommitted. A
// failing folder sync (an input/output error) is reported as WriteFailed although the new file
// is already in place; a folder that cannot be opened or synced at all is skipped.
// Results are Success or one of NoFilePath, FolderNotFound, PermissionDenied, TargetIsFolder,
// NotRegularFile, DiskFull, WriteFailed, OutOfMemory; `detail` names the failed step with the
// system's text. Never throws.
class SafeFileReplacement {
public:
    explicit SafeFileReplacement(SafeWriteSystem system = {});
    ~SafeFileReplacement(); // removes a temporary file that was not committed
    SafeFileReplacement(const SafeFileReplacement&) = delete;
    SafeFileReplacement& operator=(const SafeFileReplacement&) = delete;

    // Steps 1-3. Call once.
    BmpError prepare(
        const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail);
    // Steps 4-5, after a successful prepare.
    BmpError commit(std::string& detail);

private:
    BmpError prepareFile(
        const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail);
    BmpError commitFile(std::string& detail);
    void discard();

    SafeWriteSystem m_system;
    int m_fd = -1;
    bool m_unnamed = false; // made with O_TMPFILE: no name until the commit
    std::string m_temporaryPath; // the name to remove while not yet renamed into place
    std::string m_target;
    std::string m_folder;
    std::string m_name;
};

// The code a save gives for a system error (errno): DiskFull for ENOSPC, PermissionDenied for
// EACCES, and so on; WriteFailed for any error without a code of its own.
BmpError saveErrorOf(int systemError);

// prepare and commit in one call: nullopt on success, else the failure with the detail as its
// reason (empty when the code says it all).
std::optional<Failure<BmpError>> writeFileSafely(
    const std::string& path, std::span<const std::uint8_t> bytes, SafeWriteSystem system = {});

} // namespace qel
