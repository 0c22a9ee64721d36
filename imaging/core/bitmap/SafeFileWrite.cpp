/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target. prepare
 * and commit wrap prepareFile and commitFile, which do the work and return at the first failing
 * step, leaving the cleanup to discard. The state they share is the open descriptor and the
 * temporary name: each is set when it comes into being and cleared when it is given up, so discard
 * can tell at any moment what is left to remove. The calls that create, change, sync or rename
 * files go through the SafeWriteSystem table, while plain look-ups of paths call the system
 * directly.
 */
#include "imaging/core/bitmap/SafeFileWrite.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace qel {

// The leading :: reaches the system's function, since inside these initialisers the bare name
// would mean the member. open is variadic in C, so its wrapper fixes the three-argument form.
SafeWriteSystem::SafeWriteSystem()
    : open([](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); })
    , write([](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); })
    , fdatasync([](int fd) { return ::fdatasync(fd); })
    , fsync([](int fd) { return ::fsync(fd); })
    , fstat([](int fd, struct stat* info) { return ::fstat(fd, info); })
    , fchown([](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); })
    , fchmod([](int fd, mode_t mode) { return ::fchmod(fd, mode); })
    , close([](int fd) { return ::close(fd); })
    , linkat([](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    })
    , rename([](const char* from, const char* to) { return ::rename(from, to); })
    , unlink([](const char* path) { return ::unlink(path); })
{
}

BmpError saveErrorOf(int error)
{
    // A missing target is accepted by prepareFile without coming here, which is why ENOENT is read
    // as a missing folder. EFBIG, a file over the size limit, is grouped with the full disk.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return BmpError::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return BmpError::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return BmpError::FolderNotFound;
    case EISDIR:
        return BmpError::TargetIsFolder;
    default:
        return BmpError::WriteFailed;
    }
}

namespace {

// Fills detail and returns the matching code, so a failing step can end in one return statement.
// The error is passed by value, which takes errno before the string work here can change it.
BmpError systemFailure(const char* step, int error, std::string& detail)
{
    detail = std::string(step) + ": " + std::strerror(error);
    return saveErrorOf(error);
}

// The file that a link points to, so that saving through a link updates its target
// instead of replacing the link with a file.
std::string resolvedTarget(const std::string& path)
{
    struct stat info { };
    // lstat looks at the link itself where stat would look through it. A failure here is not
    // reported: the path goes back unchanged and prepareFile's own stat meets the same problem.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path; // dangling: replace the link
}

std::string randomSuffix()
{
    static constexpr char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[6] {};
    // GRND_NONBLOCK avoids waiting for the system's random pool early after boot; a failed or
    // short read falls back to bytes mixed from the clock. Such names may be guessable or repeat,
    // but uniqueness rests on the create or link call refusing a name that exists.
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
        auto ticks = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        for (auto& n : noise) {
            n = static_cast<unsigned char>(ticks);
            ticks = ticks * 6364136223846793005ULL + 1442695040888963407ULL;
            ticks ^= ticks >> 29;
        }
    }
    std::string suffix;
    // sizeof counts the terminating zero, hence the - 1 that leaves 62 characters: a byte of 200
    // gives 200 % 62 = 14, the letter O.
    for (unsigned char n : noise)
        suffix += alphabet[n % (sizeof alphabet - 1)];
    return suffix;
}

// Calls `makeName` with fresh hidden names "FOLDER/.NAME.XXXXXX" until one is free; false
// with errno set when every attempt failed.
bool withHiddenName(const std::string& folder, const std::string& name,
    const std::function<bool(const std::string&)>& makeName)
{
    // Keep the whole name within NAME_MAX whatever the target's length.
    const std::string base = folder + "/." + name.substr(0, NAME_MAX - 16) + ".";
    // With NAME_MAX at 255, up to 239 bytes of the name, two dots and six random characters make
    // at most 247. Only EEXIST is worth a new suffix; other errors would come back each time, so
    // makeName must leave errno as its failed call set it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (makeName(base + randomSuffix()))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false; // errno is EEXIST
}

// The errors by which a file system (or an older kernel) says it makes no unnamed files.
bool noUnnamedFiles(int error)
{
    // A kernel that does not know O_TMPFILE sees a folder being opened for writing, hence EISDIR.
    // Errors such as EACCES or ENOSPC are left out because a named file would meet them too.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

SafeFileReplacement::SafeFileReplacement(SafeWriteSystem system)
    : m_system(std::move(system))
{
}

SafeFileReplacement::~SafeFileReplacement()
{
    discard();
}

// Can be called repeatedly, since both fields are reset. Closing an unnamed file is enough to free
// it; one with a name must also be unlinked.
void SafeFileReplacement::discard()
{
    if (m_fd >= 0)
        m_system.close(m_fd);
    m_fd = -1;
    if (!m_temporaryPath.empty())
        m_system.unlink(m_temporaryPath.c_str());
    m_temporaryPath.clear();
}

BmpError SafeFileReplacement::prepare(
    const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail)
{
    detail.clear();
    if (path.empty()) {
        detail = "no file path";
        return BmpError::NoFilePath;
    }
    try {
        // prepareFile may stop with a descriptor open or a temporary name in place; both failure
        // paths here clear them, so a later commit finds nothing prepared.
        const BmpError result = prepareFile(path, bytes, detail);
        if (result != BmpError::Success)
            discard();
        return result;
    } catch (const std::bad_alloc&) {
        discard();
        detail = "out of memory";
        return BmpError::OutOfMemory;
    }
}

BmpError SafeFileReplacement::commit(std::string& detail)
{
    detail.clear();
    try {
        const BmpError result = commitFile(detail);
        // Also runs after success, where commitFile has already cleared the descriptor and the
        // name, so it removes nothing.
        discard();
        return result;
    } catch (const std::bad_alloc&) {
        discard();
        detail = "out of memory";
        return BmpError::OutOfMemory;
    }
}

BmpError SafeFileReplacement::prepareFile(
    const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail)
{
    m_target = resolvedTarget(path);
    // "out/a.bmp" splits into "out" and "a.bmp", and a bare "a.bmp" gets the folder ".". "/a.bmp"
    // needs its own case, because cutting before the slash would leave an empty folder name.
    const auto slash = m_target.rfind('/');
    m_folder = slash == std::string::npos ? std::string(".")
        : slash == 0                      ? std::string("/")
                                          : m_target.substr(0, slash);
    m_name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);

    struct stat info { };
    bool exists = false;
    if (::stat(m_target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            detail = "the target is a folder";
            return BmpError::TargetIsFolder;
        }
        if (!S_ISREG(info.st_mode)) {
            detail = "the target is not a regular file";
            return BmpError::NotRegularFile;
        }
        // The rename needs only the folder's permission; the file's own decides.
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
            return systemFailure("open for writing", errno, detail);
        exists = true;
    } else if (errno != ENOENT) {
        return systemFailure("stat", errno, detail);
    }
    // Reached by a path such as "new/" where nothing of that name exists; an existing folder was
    // refused above.
    if (m_name.empty()) {
        detail = "the path names no file";
        return BmpError::FolderNotFound;
    }
    // Checked ahead of the creation so that the detail names the folder as the failed step.
    struct stat folderInfo { };
    if (::stat(m_folder.c_str(), &folderInfo) != 0)
        return systemFailure("folder", errno, detail);
    if (!S_ISDIR(folderInfo.st_mode)) {
        detail = "folder: not a folder";
        return BmpError::FolderNotFound;
    }

    // For an existing target the temporary file starts as readable and writable by its owner
    // alone, so the contents are not exposed before the real owner and permissions are set below.
    const mode_t mode = exists ? S_IRUSR | S_IWUSR : 0666;
    // An unnamed file is linked through /proc at the commit; without /proc (a bare chroot) it
    // could never be, so the file is named from the start.
    const bool canLink = ::access("/proc/self/fd", F_OK) == 0;
    m_fd = canLink ? m_system.open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    m_unnamed = m_fd >= 0;
    if (!m_unnamed) {
        // errno is still that of the O_TMPFILE open, and means something only when that open was
        // tried, hence the canLink test first.
        if (canLink && !noUnnamedFiles(errno))
            return systemFailure("create temporary file", errno, detail);
        const bool made = withHiddenName(m_folder, m_name, [&](const std::string& candidate) {
            // O_EXCL makes the open fail on a name already taken. The name is recorded only after
            // success, or discard could delete somebody else's file.
            m_fd = m_system.open(candidate.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
            if (m_fd >= 0)
                m_temporaryPath = candidate;
            return m_fd >= 0;
        });
        if (!made)
            return systemFailure("create temporary file", errno, detail);
    }
    if (exists) {
        // The owner first: a change of owner clears the set-user-ID and set-group-ID bits. Only
        // a privileged process may give a file away; the others keep at least its group when
        // they belong to it.
        if (m_system.fchown(m_fd, info.st_uid, info.st_gid) != 0)
            m_system.fchown(m_fd, uid_t(-1), info.st_gid);
        // The mask drops the file type bits: 0100644 becomes 0644. Unlike the owner, permissions
        // that cannot be set end the save.
        if (m_system.fchmod(m_fd, info.st_mode & 07777) != 0)
            return systemFailure("fchmod", errno, detail);
    }
    // Kept aside because the loop below shrinks bytes as it writes; empty input skips the loop and
    // gives an empty file.
    const std::uint64_t size = bytes.size();
    while (!bytes.empty()) {
        const ssize_t done = m_system.write(m_fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and could repeat for ever, so it is treated as EIO.
        if (done <= 0)
            return systemFailure("write", done < 0 ? errno : EIO, detail);
        bytes = bytes.subspan(std::size_t(done));
    }
    // The data must reach the disk before the rename, or a power loss could leave the target's
    // name on incomplete contents.
    if (m_system.fdatasync(m_fd) != 0)
        return systemFailure("fdatasync", errno, detail);
    struct stat written { };
    if (m_system.fstat(m_fd, &written) != 0)
        return systemFailure("fstat", errno, detail);
    if (std::uint64_t(written.st_size) != size) {
        detail = "the temporary file does not hold every byte";
        return BmpError::WriteFailed;
    }
    return BmpError::Success;
}

BmpError SafeFileReplacement::commitFile(std::string& detail)
{
    // Covers a commit without a prepare, after a failed one, and a second commit.
    if (m_fd < 0) {
        detail = "nothing prepared";
        return BmpError::WriteFailed;
    }
    if (m_unnamed) {
        // The entry under /proc/self/fd is a symbolic link, so linkat needs AT_SYMLINK_FOLLOW to
        // reach the file, and the descriptor must still be open. linkat never replaces an existing
        // name, which is why the target itself is left to rename.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        const bool linked = withHiddenName(m_folder, m_name, [&](const std::string& candidate) {
            if (m_system.linkat(
                    AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW)
                != 0)
                return false;
            m_temporaryPath = candidate;
            return true;
        });
        if (!linked)
            return systemFailure("link temporary file", errno, detail);
    }
    // Given up before the close, because Linux frees the descriptor even when close reports an
    // error and discard must not close that number again.
    const int fd = std::exchange(m_fd, -1);
    if (m_system.close(fd) != 0)
        return systemFailure("close", errno, detail);
    if (m_system.rename(m_temporaryPath.c_str(), m_target.c_str()) != 0)
        return systemFailure("rename", errno, detail);
    // The temporary name is gone after the rename, so nothing is left for discard to unlink.
    m_temporaryPath.clear();

    // A folder that cannot be opened for reading (write-only for us) or synced (EINVAL on
    // some file systems) leaves nothing more to do: the new file is in place.
    const int folderFd = m_system.open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folderFd < 0)
        return BmpError::Success;
    const bool synced = m_system.fsync(folderFd) == 0 || errno == EINVAL;
    // Saved before the close, which may change errno.
    const int syncError = errno;
    m_system.close(folderFd);
    if (!synced) {
        detail = std::string("fsync folder: ") + std::strerror(syncError);
        return BmpError::WriteFailed;
    }
    return BmpError::Success;
}

std::optional<Failure<BmpError>> writeFileSafely(
    const std::string& path, std::span<const std::uint8_t> bytes, SafeWriteSystem system)
{
    SafeFileReplacement replacement(std::move(system));
    std::string detail;
    // A failure in either step leaves its text in detail; commit runs only on a fully written
    // file.
    BmpError result = replacement.prepare(path, bytes, detail);
    if (result == BmpError::Success)
        result = replacement.commit(detail);
    if (result == BmpError::Success)
        return std::nullopt;
    return Failure<BmpError> {result, std::move(detail)};
}

} // namespace qel
