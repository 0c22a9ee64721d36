/*
 * Loads a bitmap from disk by checking that the path leads to a regular file, opening it and
 * passing it to the decoder as a byte source. Both public loaders share loadRegularFile and differ
 * only in the decode function they hand it. The source owns the descriptor and serves positioned
 * reads; it also remembers a system error, which becomes the failure's reason once decoding has
 * ended.
 */
#include "imaging/core/bitmap/BmpFileLoad.h"

#include "imaging/core/bitmap/BmpDecoder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

BmpError codeForOpenError(int error)
{
    // ELOOP and ENAMETOOLONG count as not found because such a path leads to no file; an error not
    // listed, such as EMFILE, becomes ReadFailed.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return BmpError::FileNotFound;
    case EACCES:
    case EPERM:
        return BmpError::PermissionDenied;
    default:
        return BmpError::ReadFailed;
    }
}

std::string systemText(const char* step, int error)
{
    return std::string(step) + ": " + std::strerror(error);
}

// An open regular file; closed when it goes.
class FileSource final : public BmpByteSource {
public:
    FileSource(int fd, std::uint64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    ~FileSource() override { ::close(m_fd); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return m_size; }
    bool readsConcurrently() const override { return true; } // pread keeps no file position

    BmpError read(std::uint64_t offset, std::size_t count, std::span<const std::uint8_t>& view,
        std::vector<std::uint8_t>& scratch) override
    {
        scratch.resize(count);
        std::size_t done = 0;
        // pread may return fewer bytes than asked, so the loop goes on where it stopped: with
        // count 4096 and a first result of 1000, the next call asks for 3096 bytes at offset +
        // 1000.
        while (done < count) {
            const ssize_t got
                = ::pread(m_fd, scratch.data() + done, count - done, off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                m_error.store(errno);
                return BmpError::ReadFailed;
            }
            if (got == 0)
                return BmpError::Truncated; // the file shrank since it was measured
            done += std::size_t(got);
        }
        // The view points into scratch, so it holds only until that vector is resized or reused.
        view = std::span<const std::uint8_t>(scratch.data(), count);
        return BmpError::Success;
    }

    // Stays 0 unless pread failed, so a Truncated result by itself gives no system text.
    int error() const { return m_error.load(); }

private:
    int m_fd;
    std::uint64_t m_size;
    std::atomic<int> m_error = 0;
};

// Opens `path` as loadBmpFile describes and hands the open file to `decode`.
template <typename Decode>
std::optional<Failure<BmpError>> loadRegularFile(const std::string& path, Decode decode)
{
    using LoadFailure = Failure<BmpError>;
    struct stat info { };
    // Looked at before opening, so that opening has no side effect on a device and cannot
    // wait for a FIFO's writer.
    if (::stat(path.c_str(), &info) != 0) {
        // Saved at once, because building the strings below may change errno.
        const int error = errno;
        return LoadFailure {codeForOpenError(error), systemText("stat", error)};
    }
    if (!S_ISREG(info.st_mode))
        return LoadFailure {BmpError::NotRegularFile, "not a regular file"};
    // O_NONBLOCK: should the path be swapped for a FIFO after the check, open still returns.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        return LoadFailure {codeForOpenError(error), systemText("open", error)};
    }
    // The path may have been replaced since stat, so the check is repeated on the descriptor, and
    // the size used below comes from this second look.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return LoadFailure {BmpError::NotRegularFile, "not a regular file"};
    }
    FileSource source(fd, std::uint64_t(info.st_size));
    const BmpError result = decode(source);
    if (result == BmpError::Success)
        return std::nullopt;
    return LoadFailure {result, source.error() != 0 ? systemText("read", source.error()) : ""};
}

} // namespace

std::optional<Failure<BmpError>> loadBmpFile(
    const std::string& path, ImageData& image, ImageData* reusable)
{
    return loadRegularFile(
        path, [&](BmpByteSource& source) { return decodeBmp(source, image, reusable); });
}

std::optional<Failure<BmpError>> loadBmpFileBinarizingGrey(
    const std::string& path, ImageData& image, std::uint8_t threshold)
{
    return loadRegularFile(path,
        [&](BmpByteSource& source) { return decodeBmpBinarizingGrey(source, image, threshold); });
}

} // namespace qel
