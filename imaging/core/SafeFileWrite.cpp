/*
 * Replaces a file's content through a temporary file in the same folder, so that a failure before
 * the rename leaves the old content untouched. The target is resolved and checked first, then the
 * bytes are written, synced and counted, and only then does the rename put them under the target's
 * name. A sync of the folder follows, to make the rename itself durable. Failures come back as a
 * code plus a detail text naming the step, and the temporary file removes itself on every early
 * return.
 */
#include "imaging/core/SafeFileWrite.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

    // Groups errno values by what the user can do about them, so a quota or file size limit counts
    // as a full disk; unlisted values become WriteFailed.
    BmpError codeForSystemError(int error)
    {
        switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return BmpError::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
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

    // Fills the detail and returns the code together, so a caller can return it directly: ENOSPC
    // at step "write" gives "write: " plus the system's text, and DiskFull.
    BmpError systemFailure(const char* step, int error, std::string& detail)
    {
        detail = std::string(step) + ": " + std::strerror(error);
        return codeForSystemError(error);
    }

    // The file that a link points to, so that saving through a link updates its target
    // instead of replacing the link with a file.
    std::string resolvedTarget(const std::string& path)
    {
        // lstat looks at the link itself, where stat would already follow it. A path that does not
        // exist yet fails here and is returned as it is.
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        // With a null buffer realpath allocates the result with malloc, hence free as the deleter.
        std::unique_ptr<char, decltype(&std::free)> resolved(
            ::realpath(path.c_str(), nullptr), &std::free);
        return resolved ? std::string(resolved.get()) : path; // dangling: replace the link
    }

    std::string randomSuffix()
    {
        static constexpr char alphabet[]
            = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        unsigned char noise[6] {};
        // GRND_NONBLOCK makes the call fail rather than wait for the system's random pool; the
        // clock then supplies the bytes. Uniqueness does not rest on them, since create() retries
        // a name that is taken.
        if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
            auto ticks = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
            for (auto& n : noise) {
                n = static_cast<unsigned char>(ticks);
                ticks = ticks * 6364136223846793005ULL + 1442695040888963407ULL;
                ticks ^= ticks >> 29;
            }
        }
        std::string suffix;
        // The array's size counts the terminating zero, so one is subtracted to leave 62
        // characters: byte 200 picks index 14, the letter O.
        for (unsigned char n : noise)
            suffix += alphabet[n % (sizeof alphabet - 1)];
        return suffix;
    }

    // Removes the temporary file unless it has been renamed into place.
    class TemporaryFile {
    public:
        TemporaryFile() = default;
        ~TemporaryFile()
        {
            if (m_fd >= 0)
                ::close(m_fd);
            if (!m_path.empty())
                ::unlink(m_path.c_str());
        }
        TemporaryFile(const TemporaryFile&) = delete;
        TemporaryFile& operator=(const TemporaryFile&) = delete;

        // Creates "FOLDER/.NAME.XXXXXX"; false with errno set on failure.
        bool create(const std::string& folder, const std::string& name, mode_t mode)
        {
            // Keep the whole name within NAME_MAX whatever the target's length.
            const std::string base = "." + name.substr(0, NAME_MAX - 16) + ".";
            for (int attempt = 0; attempt < 100; ++attempt) {
                // With a NAME_MAX of 255 the longest name is 1 + 239 + 1 + 6 = 247 bytes. It lies
                // in the target's folder because rename cannot move a file across file systems.
                std::string candidate = folder + "/" + base + randomSuffix();
                // O_EXCL makes the open fail with EEXIST when the name exists, even as a link, so
                // no other file is ever overwritten.
                const int fd = ::open(candidate.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
                if (fd >= 0) {
                    m_fd = fd;
                    m_path = std::move(candidate);
                    return true;
                }
                // Only a taken name is worth another suffix; other errors would most likely
                // repeat, and errno still holds them for the caller.
                if (errno != EEXIST)
                    return false;
            }
            return false; // errno is EEXIST
        }

        int fd() const { return m_fd; }
        const std::string& path() const { return m_path; }

        // Closes the file, reporting the error a delayed write may only report now.
        bool close()
        {
            // The descriptor is forgotten before closing, so the destructor cannot close the same
            // number again, even when close reports an error. The path stays, so the file is still
            // removed then.
            const int fd = m_fd;
            m_fd = -1;
            return ::close(fd) == 0;
        }
        // After the rename the name is the target's: nothing to remove any more.
        void release() { m_path.clear(); }

    private:
        int m_fd = -1;
        std::string m_path;
    };

    // Loops because write may accept only part of the bytes: after 4096 of 10000 the span shrinks
    // to the remaining 5904. A call interrupted by a signal is repeated; on false, errno tells
    // why.
    bool writeAll(int fd, std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t done = ::write(fd, bytes.data(), bytes.size());
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes = bytes.subspan(std::size_t(done));
        }
        return true;
    }

    BmpError replaceFile(
        const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail)
    {
        const std::string target = resolvedTarget(path);
        // Splits the path at its last slash: "a.bmp" gives folder "." and name "a.bmp", "/a.bmp"
        // gives "/" and "out/a.bmp" gives "out".
        const auto slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
            : slash == 0                                      ? std::string("/")
                                                              : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

        struct stat info { };
        bool exists = false;
        if (::stat(target.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                detail = "the target is a folder";
                return BmpError::TargetIsFolder;
            }
            if (!S_ISREG(info.st_mode)) {
                detail = "the target is not a regular file";
                return BmpError::NotRegularFile;
            }
            // From here on info holds the old file's mode, which the new file takes over.
            exists = true;
        } else if (errno != ENOENT) {
            return systemFailure("stat", errno, detail);
        }
        if (name.empty()) {
            detail = "the path names no file";
            return BmpError::FolderNotFound;
        }
        // A missing target and a missing folder both give ENOENT above, so the folder is checked
        // on its own.
        struct stat folderInfo { };
        if (::stat(folder.c_str(), &folderInfo) != 0)
            return systemFailure("folder", errno, detail);
        if (!S_ISDIR(folderInfo.st_mode)) {
            detail = "folder: not a folder";
            return BmpError::FolderNotFound;
        }

        TemporaryFile temporary;
        // A replacement starts readable by its owner only, so its bytes are not exposed before the
        // old mode is known to be set; a new file gets 0666 less the umask.
        if (!temporary.create(folder, name, exists ? S_IRUSR | S_IWUSR : 0666))
            return systemFailure("create temporary file", errno, detail);
        // fchmod ignores the umask, so the old permission bits carry over exactly.
        if (exists && ::fchmod(temporary.fd(), info.st_mode & 07777) != 0)
            return systemFailure("fchmod", errno, detail);
        if (!writeAll(temporary.fd(), bytes))
            return systemFailure("write", errno, detail);
        // The data must reach the disk before the rename; otherwise a crash could leave the
        // target's name on an incomplete file.
        if (::fdatasync(temporary.fd()) != 0)
            return systemFailure("fdatasync", errno, detail);
        struct stat written { };
        if (::fstat(temporary.fd(), &written) != 0)
            return systemFailure("fstat", errno, detail);
        if (std::uint64_t(written.st_size) != bytes.size()) {
            detail = "the temporary file does not hold every byte";
            return BmpError::WriteFailed;
        }
        if (!temporary.close())
            return systemFailure("close", errno, detail);
        if (::rename(temporary.path().c_str(), target.c_str()) != 0)
            return systemFailure("rename", errno, detail);
        temporary.release();

        // A folder that cannot be opened for reading (write-only for us) or synced (EINVAL on
        // some file systems) leaves nothing more to do: the new file is in place.
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            return BmpError::Success;
        const bool synced = ::fsync(folderFd) == 0 || errno == EINVAL;
        // Saved at once, because the close below may change errno.
        const int syncError = errno;
        ::close(folderFd);
        // The rename has already happened, so this failure is reported with the new content in
        // place.
        if (!synced) {
            detail = std::string("fsync folder: ") + std::strerror(syncError);
            return BmpError::WriteFailed;
        }
        return BmpError::Success;
    }

} // namespace

BmpError writeFileSafely(
    const std::string& path, std::span<const std::uint8_t> bytes, std::string& detail)
{
    // Only failures write to the detail, so it stays empty on success.
    detail.clear();
    if (path.empty()) {
        detail = "no file path";
        return BmpError::NoFilePath;
    }
    // Building paths and messages can run out of memory; unwinding destroys the temporary file
    // object first, which cleans up, and the caller gets a code instead of this exception.
    try {
        return replaceFile(path, bytes, detail);
    } catch (const std::bad_alloc&) {
        detail = "out of memory";
        return BmpError::OutOfMemory;
    }
}

} // namespace qel
