// Saving never loses the file it replaces: faults part-way through the write leave the old
// file byte-identical and no temporary file behind; a file the user may not write is refused.
#include "BmpFixture.h"

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/bitmap/SafeFileWrite.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qel {
namespace {

using test::lastError;
using test::ScratchFolder;

MemoryImage greyImage(std::int32_t width, std::int32_t height, std::uint8_t seed)
{
    ImageData data(width, height, 8, 0);
    for (std::size_t i = 0; i < data.byteCount(); ++i)
        data.bytes()[i] = std::uint8_t(i * 7 + seed);
    return MemoryImage(std::move(data));
}

std::int32_t save(const MemoryImage& image, const std::filesystem::path& path)
{
    BmpFileAccess access;
    access.FilePath(path.string());
    access.SaveImage(image);
    return lastError(access);
}

// A folder holding one good bitmap, "image.bmp", to be saved over.
// writeFileSafely's failure as a code, with its reason in `detail` (empty on success).
BmpError writeSafely(const std::string& path, std::span<const std::uint8_t> bytes,
    std::string& detail, SafeWriteSystem system)
{
    const auto failure = writeFileSafely(path, bytes, std::move(system));
    detail = failure ? failure->reason : std::string();
    return failure ? failure->code : BmpError::Success;
}

struct ExistingFile {
    ScratchFolder folder;
    std::filesystem::path path = folder / "image.bmp";
    std::vector<std::uint8_t> bytes;

    ExistingFile()
    {
        EXPECT_EQ(save(greyImage(50, 40, 3), path), 0);
        bytes = test::readBytes(path);
    }
    void expectUntouched() const
    {
        EXPECT_EQ(test::readBytes(path), bytes);
        EXPECT_EQ(folder.names(), std::vector<std::string> {"image.bmp"});
    }
};

TEST(BmpSafeSave, ReplacesTheFileKeepingItsPermissions)
{
    ExistingFile existing;
    std::filesystem::permissions(existing.path, std::filesystem::perms(0640));
    const MemoryImage image = greyImage(127, 64, 9);
    ASSERT_EQ(save(image, existing.path), 0);
    EXPECT_EQ(existing.folder.names(), std::vector<std::string> {"image.bmp"});
    EXPECT_EQ(std::filesystem::status(existing.path).permissions(), std::filesystem::perms(0640));

    MemoryImage reread;
    BmpFileAccess access;
    access.FilePath(existing.path.string());
    access.LoadImage(reread);
    ASSERT_EQ(lastError(access), 0);
    EXPECT_EQ(reread.data(), image.data());
}

struct FaultCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    BmpError code;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// The limit hits inside the first write for the 9 KB file and after several for the
// 250 KB one; the 1 KB file fits, so the limit itself is not what fails.
const FaultCase sizeLimitCases[] = {
    {"Fits1KB", 1, 1, BmpError::Success},
    {"Cut9KB", 127, 64, BmpError::DiskFull},
    {"Cut250KB", 512, 480, BmpError::DiskFull},
};

class BmpSaveUnderFileSizeLimit : public ::testing::TestWithParam<FaultCase> { };

TEST_P(BmpSaveUnderFileSizeLimit, ReportsTheFailureAndKeepsTheOldFile)
{
    ExistingFile existing;
    const FaultCase& c = GetParam();
    const MemoryImage image = greyImage(c.width, c.height, 1);
    const int status = test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN); // so that the write fails with EFBIG instead
        const rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return -save(image, existing.path);
    });
    ASSERT_EQ(status, -std::int32_t(c.code));
    if (c.code != BmpError::Success) {
        existing.expectUntouched();
    } else {
        EXPECT_EQ(existing.folder.names(), std::vector<std::string> {"image.bmp"});
        EXPECT_NE(test::readBytes(existing.path), existing.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, BmpSaveUnderFileSizeLimit, ::testing::ValuesIn(sizeLimitCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpSafeSave, SystemTextOfTheFailedStepIsKept)
{
    ExistingFile existing;
    const MemoryImage image = greyImage(127, 64, 1);
    const int sawSystemText = test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        BmpFileAccess access;
        access.FilePath(existing.path.string());
        access.SaveImage(image);
        return access.lastErrorDetail() == "write: File too large" ? 1 : 0;
    });
    EXPECT_EQ(sawSystemText, 1);
}

// A device as target is refused: replacing /dev/full by a file would be far worse than
// the "disk full" it stands for. As root the test makes its own device node, so that a fault
// in the save cannot replace the system's; otherwise the system's cannot be replaced anyway.
TEST(BmpSafeSave, DeviceTargetIsRefusedAndLeftAlone)
{
    ScratchFolder folder;
    std::filesystem::path device = folder / "full";
    if (::geteuid() != 0 || ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        device = "/dev/full";
    EXPECT_EQ(save(greyImage(127, 64, 1), device), std::int32_t(BmpError::NotRegularFile));
    struct stat info { };
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    for (const auto& entry : std::filesystem::directory_iterator(device.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".full.", 0), 0u) << entry.path();
}

TEST(BmpSafeSave, MissingFolderOrFolderAsTargetWritesNothing)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "taken.bmp");
    const MemoryImage image = greyImage(3, 3, 1);
    EXPECT_EQ(
        save(image, folder / "missing" / "image.bmp"), std::int32_t(BmpError::FolderNotFound));
    EXPECT_EQ(save(image, folder / "taken.bmp"), std::int32_t(BmpError::TargetIsFolder));
    EXPECT_EQ(folder.names(), std::vector<std::string> {"taken.bmp"});
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.bmp"));
}

TEST(BmpSafeSave, EmptyImageWritesNothing)
{
    ScratchFolder folder;
    MemoryImage empty;
    empty.Width(0);
    EXPECT_EQ(save(empty, folder / "image.bmp"), std::int32_t(BmpError::EmptyImage));
    EXPECT_TRUE(folder.names().empty());
}

TEST(BmpSafeSave, ReadOnlyFolderKeepsTheOldFile)
{
    ExistingFile existing;
    const auto folderPerms = std::filesystem::perms(0555);
    std::filesystem::permissions(existing.folder.path(), folderPerms);
    const int status
        = test::runUnprivilegedInChild([&] { return -save(greyImage(127, 64, 1), existing.path); });
    EXPECT_EQ(status, -std::int32_t(BmpError::PermissionDenied));
    existing.expectUntouched();
}

// Saving through a link updates the file it points to; the link stays a link.
TEST(BmpSafeSave, LinkTargetIsReplacedNotTheLink)
{
    ExistingFile existing;
    const auto link = existing.folder / "link.bmp";
    std::filesystem::create_symlink(existing.path, link);
    ASSERT_EQ(save(greyImage(9, 9, 5), link), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(test::readBytes(existing.path), existing.bytes);
    EXPECT_EQ(existing.folder.names(), (std::vector<std::string> {"image.bmp", "link.bmp"}));
}

// Saving over a file that the user may not write is refused although the folder would let
// the rename through: the file keeps its bytes, its mode and its owner. Run as nobody, so
// that the permission checks apply when the tests run as root.
struct PermissionCase {
    const char* name;
    bool ownedByNobody; // else by root, which an unprivileged user cannot be
    mode_t mode;
    BmpError code;
};

void PrintTo(const PermissionCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr uid_t nobody = 65534;

const PermissionCase permissionCases[] = {
    {"OwnReadOnlyFile", true, 0444, BmpError::PermissionDenied},
    {"OtherUsersFile", false, 0644, BmpError::PermissionDenied},
    {"OwnWritableFileKeepsItsMode", true, 0604, BmpError::Success},
};

class BmpSaveAsUnprivilegedUser : public ::testing::TestWithParam<PermissionCase> { };

TEST_P(BmpSaveAsUnprivilegedUser, NeedsTheRightToWriteTheFile)
{
    const PermissionCase& c = GetParam();
    if (::geteuid() != 0 && !c.ownedByNobody)
        GTEST_SKIP() << "only root can give the file to another user";
    ExistingFile existing;
    if (::geteuid() == 0) {
        // The folder is writable by everyone, so only the file's own permission can refuse.
        ASSERT_EQ(::chmod(existing.folder.path().c_str(), 0777), 0);
        ASSERT_EQ(::chown(existing.path.c_str(), c.ownedByNobody ? nobody : 0,
                      c.ownedByNobody ? nobody : 0),
            0);
    }
    ASSERT_EQ(::chmod(existing.path.c_str(), c.mode), 0);
    struct stat before { };
    ASSERT_EQ(::stat(existing.path.c_str(), &before), 0);

    const int status
        = test::runUnprivilegedInChild([&] { return -save(greyImage(127, 64, 1), existing.path); });
    ASSERT_EQ(status, -std::int32_t(c.code));

    struct stat after { };
    ASSERT_EQ(::stat(existing.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(existing.folder.names(), std::vector<std::string> {"image.bmp"});
    if (c.code == BmpError::Success)
        EXPECT_NE(test::readBytes(existing.path), existing.bytes);
    else
        EXPECT_EQ(test::readBytes(existing.path), existing.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpSaveAsUnprivilegedUser, ::testing::ValuesIn(permissionCases),
    [](const auto& info) { return std::string(info.param.name); });

// The two ways to make the temporary file: unnamed (O_TMPFILE), and the named file used on
// file systems without unnamed files, forced here as such a file system would: by refusing
// O_TMPFILE.
enum class Temporary { Unnamed, Named };

std::string temporaryName(const ::testing::TestParamInfo<Temporary>& info)
{
    return info.param == Temporary::Unnamed ? "Unnamed" : "Named";
}

SafeWriteSystem systemMaking(Temporary kind, int refusal = EOPNOTSUPP)
{
    SafeWriteSystem system;
    if (kind == Temporary::Named) {
        system.open = [refusal, real = system.open](const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = refusal;
                return -1;
            }
            return real(path, flags, mode);
        };
    }
    return system;
}

std::vector<std::uint8_t> someBytes(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 13 + seed);
    return bytes;
}

// Every call of a save, by what it acts on: "temporary" is the file being written,
// "folder" the target's folder.
struct RecordedSystem {
    std::vector<std::string> calls;
    SafeWriteSystem system;

    explicit RecordedSystem(Temporary kind)
        : system(systemMaking(kind))
    {
        SafeWriteSystem real = system;
        system.open = [this, real](const char* path, int flags, mode_t mode) {
            const int fd = real.open(path, flags, mode);
            const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
            // A number is reused once closed: it names what opened it last.
            if (fd >= 0 && (flags & O_DIRECTORY) && !unnamed) {
                folderFd = fd;
                temporaryFd = temporaryFd == fd ? -1 : temporaryFd;
            } else if (fd >= 0) {
                temporaryFd = fd;
                folderFd = folderFd == fd ? -1 : folderFd;
            }
            calls.push_back(std::string("open ")
                + (unnamed                  ? "unnamed"
                        : (flags & O_CREAT) ? "named"
                                            : "folder"));
            return fd;
        };
        system.write = [this, real](int fd, const void* data, std::size_t size) {
            calls.push_back("write " + what(fd));
            return real.write(fd, data, size);
        };
        system.fdatasync = [this, real](int fd) {
            calls.push_back("fdatasync " + what(fd));
            return real.fdatasync(fd);
        };
        system.fsync = [this, real](int fd) {
            calls.push_back("fsync " + what(fd));
            return real.fsync(fd);
        };
        system.fstat = [this, real](int fd, struct stat* info) {
            calls.push_back("fstat " + what(fd));
            return real.fstat(fd, info);
        };
        system.fchown = [this, real](int fd, uid_t owner, gid_t group) {
            calls.push_back("fchown " + what(fd));
            return real.fchown(fd, owner, group);
        };
        system.fchmod = [this, real](int fd, mode_t mode) {
            calls.push_back("fchmod " + what(fd));
            return real.fchmod(fd, mode);
        };
        system.close = [this, real](int fd) {
            calls.push_back("close " + what(fd));
            return real.close(fd);
        };
        system.linkat
            = [this, real](int from, const char* fromPath, int to, const char* toPath, int flags) {
                  calls.push_back("linkat");
                  return real.linkat(from, fromPath, to, toPath, flags);
              };
        system.rename = [this, real](const char* from, const char* to) {
            calls.push_back("rename");
            return real.rename(from, to);
        };
        system.unlink = [this, real](const char* path) {
            calls.push_back("unlink");
            return real.unlink(path);
        };
    }
    RecordedSystem(const RecordedSystem&) = delete;
    RecordedSystem& operator=(const RecordedSystem&) = delete;

private:
    std::string what(int fd) const
    {
        return fd == temporaryFd ? "temporary" : fd == folderFd ? "folder" : "other";
    }
    int temporaryFd = -1;
    int folderFd = -1;
};

class BmpSafeSaveTemporary : public ::testing::TestWithParam<Temporary> { };

// The order that makes the replacement durable: the data reaches the disk before the
// rename, and the rename before the folder sync and the report of success.
TEST_P(BmpSafeSaveTemporary, SyncsTheDataThenRenamesThenSyncsTheFolder)
{
    ExistingFile existing;
    RecordedSystem recorded(GetParam());
    std::string detail;
    const auto bytes = someBytes(5000, 2);
    ASSERT_EQ(
        writeSafely(existing.path.string(), bytes, detail, recorded.system), BmpError::Success)
        << detail;
    EXPECT_EQ(test::readBytes(existing.path), bytes);
    EXPECT_EQ(existing.folder.names(), std::vector<std::string> {"image.bmp"});

    std::vector<std::string> expected;
    if (GetParam() == Temporary::Unnamed)
        expected = {"open unnamed"};
    else
        expected = {"open unnamed", "open named"};
    expected.insert(expected.end(),
        {"fchown temporary", "fchmod temporary", "write temporary", "fdatasync temporary",
            "fstat temporary"});
    if (GetParam() == Temporary::Unnamed)
        expected.push_back("linkat");
    expected.insert(expected.end(),
        {"close temporary", "rename", "open folder", "fsync folder", "close folder"});
    EXPECT_EQ(recorded.calls, expected);
}

TEST_P(BmpSafeSaveTemporary, NewFileGetsTheBytesAndNothingElseIsLeft)
{
    ScratchFolder folder;
    const auto bytes = someBytes(70000, 5);
    std::string detail;
    ASSERT_EQ(writeSafely((folder / "new.bmp").string(), bytes, detail, systemMaking(GetParam())),
        BmpError::Success)
        << detail;
    EXPECT_EQ(test::readBytes(folder / "new.bmp"), bytes);
    EXPECT_EQ(folder.names(), std::vector<std::string> {"new.bmp"});
}

// A prepared file changes nothing until its commit; one destroyed uncommitted leaves
// neither a trace nor a changed file.
TEST_P(BmpSafeSaveTemporary, NothingChangesBeforeTheCommit)
{
    ExistingFile existing;
    const auto bytes = someBytes(3000, 7);
    std::string detail;
    {
        SafeFileReplacement dropped(systemMaking(GetParam()));
        ASSERT_EQ(dropped.prepare(existing.path.string(), bytes, detail), BmpError::Success);
        EXPECT_EQ(test::readBytes(existing.path), existing.bytes);
    }
    existing.expectUntouched();

    SafeFileReplacement kept(systemMaking(GetParam()));
    ASSERT_EQ(kept.prepare(existing.path.string(), bytes, detail), BmpError::Success);
    EXPECT_EQ(test::readBytes(existing.path), existing.bytes);
    ASSERT_EQ(kept.commit(detail), BmpError::Success) << detail;
    EXPECT_EQ(test::readBytes(existing.path), bytes);
    EXPECT_EQ(existing.folder.names(), std::vector<std::string> {"image.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Both, BmpSafeSaveTemporary,
    ::testing::Values(Temporary::Unnamed, Temporary::Named), temporaryName);

// Each way a file system says that it makes no unnamed files leads to the named file; any
// other refusal is the save's failure.
TEST(BmpSafeSave, FileSystemWithoutUnnamedFilesGetsANamedTemporaryFile)
{
    for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
        ExistingFile existing;
        RecordedSystem recorded(Temporary::Named);
        recorded.system.open
            = [&, real = recorded.system.open](const char* path, int flags, mode_t mode) {
                  if ((flags & O_TMPFILE) == O_TMPFILE) {
                      errno = refusal;
                      return -1;
                  }
                  return real(path, flags, mode);
              };
        const auto bytes = someBytes(100, 1);
        std::string detail;
        EXPECT_EQ(
            writeSafely(existing.path.string(), bytes, detail, recorded.system), BmpError::Success)
            << std::strerror(refusal) << ": " << detail;
        EXPECT_EQ(test::readBytes(existing.path), bytes);
        EXPECT_EQ(existing.folder.names(), std::vector<std::string> {"image.bmp"});
    }
    ExistingFile existing;
    SafeWriteSystem refused = systemMaking(Temporary::Named, EACCES);
    std::string detail;
    EXPECT_EQ(writeSafely(existing.path.string(), someBytes(100, 1), detail, refused),
        BmpError::PermissionDenied);
    existing.expectUntouched();
}

// A save killed before its commit leaves no temporary file: the unnamed file vanishes
// with the process.
TEST(BmpSafeSave, SaveKilledBeforeTheCommitLeavesNothingBehind)
{
    ExistingFile existing;
    const int status = test::runInChild([&] {
        SafeWriteSystem dying;
        dying.fdatasync = [](int) { return ::raise(SIGKILL); };
        std::string detail;
        writeSafely(existing.path.string(), someBytes(200000, 3), detail, dying);
        return 0;
    });
    EXPECT_EQ(status, -1); // killed
    existing.expectUntouched();
}

// A fault at any step up to the rename leaves the old file byte-identical and no temporary
// file; the code names the kind of fault.
struct StepFault {
    const char* name;
    Temporary kind;
    const char* call; // the recorded call that fails
    int error;
    BmpError code;
};

void PrintTo(const StepFault& c, std::ostream* out)
{
    *out << c.name;
}

const StepFault stepFaults[] = {
    {"UnnamedWriteIo", Temporary::Unnamed, "write", EIO, BmpError::WriteFailed},
    {"UnnamedWriteFull", Temporary::Unnamed, "write", ENOSPC, BmpError::DiskFull},
    {"UnnamedSync", Temporary::Unnamed, "fdatasync", EIO, BmpError::WriteFailed},
    {"UnnamedLink", Temporary::Unnamed, "linkat", ENOSPC, BmpError::DiskFull},
    {"UnnamedClose", Temporary::Unnamed, "close", EIO, BmpError::WriteFailed},
    {"UnnamedRename", Temporary::Unnamed, "rename", EIO, BmpError::WriteFailed},
    {"NamedWrite", Temporary::Named, "write", EIO, BmpError::WriteFailed},
    {"NamedSync", Temporary::Named, "fdatasync", EIO, BmpError::WriteFailed},
    {"NamedClose", Temporary::Named, "close", EDQUOT, BmpError::DiskFull},
    {"NamedRename", Temporary::Named, "rename", EIO, BmpError::WriteFailed},
};

class BmpSaveStepFault : public ::testing::TestWithParam<StepFault> { };

TEST_P(BmpSaveStepFault, KeepsTheOldFile)
{
    const StepFault& c = GetParam();
    ExistingFile existing;
    SafeWriteSystem system = systemMaking(c.kind);
    const std::string call = c.call;
    auto fail = [&c]() {
        errno = c.error;
        return -1;
    };
    bool failedOnce = false;
    if (call == "write")
        system.write = [&](int, const void*, std::size_t) -> ssize_t { return fail(); };
    if (call == "fdatasync")
        system.fdatasync = [&](int) { return fail(); };
    if (call == "linkat")
        system.linkat = [&](int, const char*, int, const char*, int) { return fail(); };
    if (call == "close") {
        // The temporary file's close is the first; the file is still closed.
        system.close = [&, real = system.close](int fd) {
            real(fd);
            if (failedOnce)
                return 0;
            failedOnce = true;
            return fail();
        };
    }
    if (call == "rename")
        system.rename = [&](const char*, const char*) { return fail(); };
    std::string detail;
    EXPECT_EQ(writeSafely(existing.path.string(), someBytes(9000, 4), detail, system), c.code);
    EXPECT_NE(detail.find(std::strerror(c.error)), std::string::npos) << detail;
    existing.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Faults, BmpSaveStepFault, ::testing::ValuesIn(stepFaults),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
