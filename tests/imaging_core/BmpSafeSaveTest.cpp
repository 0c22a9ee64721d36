// Saving never loses the file it replaces: faults part-way through the write leave the old
// file byte-identical and no temporary file behind.
#include "BmpFixture.h"

#include "imaging/core/BmpFileAccess.h"
#include "imaging/core/MemoryImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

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
            EXPECT_EQ(folder.names(), std::vector<std::string> { "image.bmp" });
        }
    };

    TEST(BmpSafeSave, ReplacesTheFileKeepingItsPermissions)
    {
        ExistingFile existing;
        std::filesystem::permissions(existing.path, std::filesystem::perms(0640));
        const MemoryImage image = greyImage(127, 64, 9);
        ASSERT_EQ(save(image, existing.path), 0);
        EXPECT_EQ(existing.folder.names(), std::vector<std::string> { "image.bmp" });
        EXPECT_EQ(
            std::filesystem::status(existing.path).permissions(), std::filesystem::perms(0640));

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
        { "Fits1KB", 1, 1, BmpError::Success },
        { "Cut9KB", 127, 64, BmpError::DiskFull },
        { "Cut250KB", 512, 480, BmpError::DiskFull },
    };

    class BmpSaveUnderFileSizeLimit : public ::testing::TestWithParam<FaultCase> { };

    TEST_P(BmpSaveUnderFileSizeLimit, ReportsTheFailureAndKeepsTheOldFile)
    {
        ExistingFile existing;
        const FaultCase& c = GetParam();
        const MemoryImage image = greyImage(c.width, c.height, 1);
        const int status = test::runInChild([&] {
            ::signal(SIGXFSZ, SIG_IGN); // so that the write fails with EFBIG instead
            const rlimit limit { 4096, 4096 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return -save(image, existing.path);
        });
        ASSERT_EQ(status, -std::int32_t(c.code));
        if (c.code != BmpError::Success) {
            existing.expectUntouched();
        } else {
            EXPECT_EQ(existing.folder.names(), std::vector<std::string> { "image.bmp" });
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
            const rlimit limit { 4096, 4096 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            BmpFileAccess access;
            access.FilePath(existing.path.string());
            access.SaveImage(image);
            return access.lastErrorDetail() == "write: File too large" ? 1 : 0;
        });
        EXPECT_EQ(sawSystemText, 1);
    }

    // A device as target is refused: replacing /dev/full by a file would be far worse than
    // the "disk full" it stands for.
    TEST(BmpSafeSave, DeviceTargetIsRefusedAndLeftAlone)
    {
        EXPECT_EQ(save(greyImage(127, 64, 1), "/dev/full"), std::int32_t(BmpError::NotRegularFile));
        struct stat info { };
        ASSERT_EQ(::stat("/dev/full", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        for (const auto& entry : std::filesystem::directory_iterator("/dev"))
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
        EXPECT_EQ(folder.names(), std::vector<std::string> { "taken.bmp" });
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
        const int status = test::runUnprivilegedInChild(
            [&] { return -save(greyImage(127, 64, 1), existing.path); });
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
        EXPECT_EQ(existing.folder.names(), (std::vector<std::string> { "image.bmp", "link.bmp" }));
    }

    // The order that makes the replacement durable: the data reaches the disk before the
    // rename, and the rename before the save reports success. Seen from outside with strace,
    // on this very test program saving one file (LeakSanitizer cannot run under ptrace).
    TEST(BmpSafeSave, SyncsTheDataThenRenamesThenSyncsTheFolder)
    {
        if (std::system("strace -qq -o /dev/null true > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace is not installed or may not trace here";
        if (std::getenv("QEL_STRACED"))
            GTEST_SKIP() << "already under strace";
        char self[4096] {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        ScratchFolder folder;
        const auto trace = folder / "trace.txt";
        const std::string command = "QEL_STRACED=1 ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e "
                                    "trace=fdatasync,fsync,rename -o '"
            + trace.string() + "' '" + self
            + "' --gtest_filter=BmpSafeSave.ReplacesTheFileKeepingItsPermissions > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        // The last save of that test: its fdatasync, rename and fsync, in this order.
        std::ifstream in(trace);
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);) {
            for (const char* call : { "fdatasync(", "rename(", "fsync(" }) {
                if (line.find(call) != std::string::npos && line.find("= 0") != std::string::npos)
                    calls.push_back(call);
            }
        }
        ASSERT_GE(calls.size(), 3u);
        const std::vector<std::string> last(calls.end() - 3, calls.end());
        EXPECT_EQ(last, (std::vector<std::string> { "fdatasync(", "rename(", "fsync(" }));
    }

} // namespace
} // namespace qel
