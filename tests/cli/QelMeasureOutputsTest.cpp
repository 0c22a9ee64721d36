// Where qelmeasure's outputs go and what a failure leaves: the safe save for regular files,
// streams for FIFOs, devices and standard output ("-"), nothing changed by a failed run, the
// input never overwritten, names kept as bytes, and the warning for an area outside the image.
#include "tests/cli/QelMeasureRun.h"
#include "tests/measurement/ExpectedOverlay.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void putContent(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class QelMeasureOutputsTest : public QelMeasureTest {
protected:
    void SetUp() override
    {
        QelMeasureTest::SetUp();
        image = bytesOf(greyFile);
        root = bytesOf(folder.path());
    }

    // The particle table of the default settings, as a run writes it into a new file.
    std::string expectedTable()
    {
        const std::string path = root + "/reference.csv";
        const Outcome outcome = runWith({"--particles", path, image});
        EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
        std::string table = contentOf(path);
        std::filesystem::remove(path);
        EXPECT_EQ(table.rfind("number,area,", 0), 0u);
        return table;
    }

    std::string image;
    std::string root;
};

// "-" is standard output, which then carries that output alone.
TEST_F(QelMeasureOutputsTest, DashWritesTheOutputAloneToStandardOutput)
{
    const std::string table = expectedTable();
    const Outcome tableOut = runWith({"--particles", "-", image});
    ASSERT_EQ(tableOut.status, 0) << tableOut.err.toStdString();
    EXPECT_EQ(tableOut.out.toStdString(), table);
    EXPECT_TRUE(tableOut.err.isEmpty());

    const Outcome overlay = runWith({"--overlay=-", "--process-area=1,1,120,58", image});
    ASSERT_EQ(overlay.status, 0) << overlay.err.toStdString();
    const std::vector<DrawnParticle> kept(particles.begin() + 1, particles.begin() + 5);
    EXPECT_EQ(firstDifference(QImage::fromData(overlay.out, "PNG"),
                  expectedOverlay(imageWidth, imageHeight, particles, {1, 1, 120, 58}, kept)),
        "");

    // Each output named by a file, the other on "-": the report stays off standard output.
    const Outcome both = runWith({"--overlay", root + "/o.png", "--particles", "-", image});
    ASSERT_EQ(both.status, 0) << both.err.toStdString();
    EXPECT_EQ(both.out.toStdString(), table);
    EXPECT_FALSE(QImage(QString::fromStdString(root + "/o.png")).isNull());
}

struct UsageRow {
    const char* name;
    std::vector<std::string> arguments; // IMAGE is the input image, ROOT the folder
    const char* named;
    friend void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureOutputUsageTest : public QelMeasureOutputsTest,
                                  public ::testing::WithParamInterface<UsageRow> { };

// An output that is the input image (by device and inode), or both outputs on one target, is
// a usage error found before anything is written: the image stays as it was.
TEST_P(QelMeasureOutputUsageTest, IsRefusedAndTheInputStays)
{
    std::filesystem::create_hard_link(image, root + "/hard.bmp");
    std::filesystem::create_symlink(image, root + "/soft.bmp");
    const std::string before = contentOf(image);
    std::vector<std::string> arguments;
    for (std::string argument : GetParam().arguments) {
        for (const auto& [word, value] :
            {std::pair<const char*, std::string> {"IMAGE", image}, {"ROOT", root}}) {
            if (const auto at = argument.find(word); at != std::string::npos)
                argument.replace(at, std::strlen(word), value);
        }
        arguments.push_back(argument);
    }
    const Outcome outcome = runWith(arguments);
    EXPECT_EQ(outcome.status, 2) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_NE(outcome.err.indexOf(GetParam().named), -1) << outcome.err.toStdString();
    EXPECT_NE(outcome.err.indexOf("Try 'qelmeasure --help'"), -1);
    EXPECT_EQ(contentOf(image), before);
    EXPECT_EQ(namesIn(root), (std::vector<std::string> {"hard.bmp", "particles.bmp", "soft.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureOutputUsageTest,
    ::testing::Values(
        UsageRow {"ParticlesOnTheInput", {"--particles", "IMAGE", "IMAGE"}, "is the input image"},
        UsageRow {
            "OverlayOnAHardLink", {"--overlay", "ROOT/hard.bmp", "IMAGE"}, "is the input image"},
        UsageRow {"ParticlesThroughALink", {"--particles=ROOT/soft.bmp", "ROOT/hard.bmp"},
            "is the input image"},
        UsageRow {"BothOnStandardOutput", {"--particles", "-", "--overlay", "-", "IMAGE"},
            "standard output"},
        UsageRow {"BothOnOneFile", {"--particles", "ROOT/x", "--overlay", "ROOT/x", "IMAGE"},
            "the same file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed run changes no file: every output is made first and all are written at the end.
TEST_F(QelMeasureOutputsTest, FailedRunChangesNoFile)
{
    const std::string keep = root + "/keep.csv";
    putContent(keep, "old table\n");
    const Outcome outcome
        = runWith({"--particles", keep, "--overlay", "/nonexistent/x.png", image});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_EQ(outcome.err.toStdString().rfind("qelmeasure: /nonexistent/x.png: Preservation went "
                                              "wrong.(ErrCode=-14)",
                  0),
        0u)
        << outcome.err.toStdString();
    EXPECT_EQ(contentOf(keep), "old table\n");
    EXPECT_EQ(namesIn(root), (std::vector<std::string> {"keep.csv", "particles.bmp"}));

    // A folder is no output either.
    const std::string folderName = root + "/folder";
    std::filesystem::create_directory(folderName);
    const Outcome onFolder = runWith({"--particles", keep, "--overlay", folderName, image});
    EXPECT_EQ(onFolder.status, 1);
    EXPECT_TRUE(onFolder.out.isEmpty());
    EXPECT_EQ(onFolder.err.toStdString().rfind(
                  "qelmeasure: " + folderName + ": Preservation went wrong.(ErrCode=-15)", 0),
        0u)
        << onFolder.err.toStdString();
    EXPECT_EQ(contentOf(keep), "old table\n");
    EXPECT_TRUE(std::filesystem::is_empty(folderName));
}

// A write that fails leaves the old file byte-identical, exits 1 with the file named and the
// workstation's code, and prints no report.
struct WriteFault {
    const char* name;
    bool unprivileged;
    mode_t folderMode;
    mode_t fileMode;
    int code;
    friend void PrintTo(const WriteFault& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureWriteFaultTest : public QelMeasureOutputsTest,
                                 public ::testing::WithParamInterface<WriteFault> { };

TEST_P(QelMeasureWriteFaultTest, KeepsTheOldFile)
{
    const WriteFault& fault = GetParam();
    constexpr uid_t nobody = 65534;
    const std::string outputs = root + "/outputs";
    std::filesystem::create_directory(outputs);
    const std::string keep = outputs + "/keep.csv";
    putContent(keep, "old table\n");
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0); // the image readable by anyone
    if (fault.unprivileged && ::geteuid() == 0) {
        ASSERT_EQ(::chown(keep.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(keep.c_str(), fault.fileMode), 0);
    ASSERT_EQ(::chmod(outputs.c_str(), fault.folderMode), 0);

    Invocation invocation;
    invocation.arguments = {"--particles", keep, image};
    if (fault.unprivileged) {
        invocation.inChild = becomeNobody;
    } else {
        invocation.inChild = [] {
            ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            const rlimit limit {100, 100}; // the table has more than 300 bytes
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }
    const Outcome outcome = runQelmeasure(invocation);
    ::chmod(outputs.c_str(), 0755);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_EQ(outcome.err.toStdString().rfind("qelmeasure: " + keep
                      + ": Preservation went wrong.(ErrCode=" + std::to_string(fault.code) + ")",
                  0),
        0u)
        << outcome.err.toStdString();
    EXPECT_EQ(contentOf(keep), "old table\n");
    EXPECT_EQ(namesIn(outputs), std::vector<std::string> {"keep.csv"});
}

INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureWriteFaultTest,
    ::testing::Values(WriteFault {"FileSizeLimit", false, 0755, 0644, -16},
        WriteFault {"ReadOnlyFolderAsNobody", true, 0555, 0644, -2},
        WriteFault {"ReadOnlyFileAsNobody", true, 0777, 0444, -2}),
    [](const auto& info) { return std::string(info.param.name); });

// A device node of the scratch folder when the tests may make one (as root), so that a fault
// in the code under test cannot replace the system's own; else the system's own, which an
// unprivileged run cannot replace.
std::string deviceNode(const std::string& folder, const char* name, unsigned minor)
{
    const std::string own = folder + "/" + name;
    if (::geteuid() == 0 && ::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return own;
    return std::string("/dev/") + name;
}

// A stream that takes nothing (a full device, a full standard output) fails the run.
TEST_F(QelMeasureOutputsTest, StreamThatCannotBeWrittenIsAFailure)
{
    const std::string full = deviceNode(root, "full", 7);
    const Outcome device = runWith({"--particles", full, image});
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(device.out.isEmpty());
    EXPECT_EQ(device.err.toStdString(),
        "qelmeasure: " + full
            + ": Preservation went wrong.(ErrCode=-16): write: No space left on device\n");
    struct stat info { };
    ASSERT_EQ(::stat(full.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    Invocation dash;
    dash.arguments = {"--overlay", "-", image};
    dash.standardOutput = full;
    const Outcome standardOutput = runQelmeasure(dash);
    EXPECT_EQ(standardOutput.status, 1);
    EXPECT_EQ(standardOutput.err.indexOf("qelmeasure: standard output: Preservation went wrong"), 0)
        << standardOutput.err.toStdString();
}

// A device stays a device: the null device takes both outputs and is not replaced by a file.
TEST_F(QelMeasureOutputsTest, DeviceIsWrittenInPlace)
{
    const std::string null = deviceNode(root, "null", 3);
    struct stat before { };
    ASSERT_EQ(::stat(null.c_str(), &before), 0);
    const Outcome outcome = runWith({"--overlay", null, "--particles", null, image});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.startsWith("Time : "));
    struct stat after { };
    ASSERT_EQ(::stat(null.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::string folder = null.substr(0, null.rfind('/'));
    for (const auto& name : namesIn(folder))
        EXPECT_NE(name.rfind(".null.", 0), 0u) << name;
}

// A FIFO is written as a stream and stays a FIFO.
TEST_F(QelMeasureOutputsTest, FifoIsWrittenAsAStream)
{
    const std::string table = expectedTable();
    const std::string fifo = root + "/table.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading, so that the run's open does not wait for a reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Outcome outcome = runWith({"--particles", fifo, image});
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.startsWith("Time : "));
    std::string received(65536, '\0');
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    ASSERT_GT(got, 0);
    received.resize(std::size_t(got));
    EXPECT_EQ(received, table);
    struct stat info { };
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The shell's process substitution gives a pipe named /dev/fd/N.
TEST_F(QelMeasureOutputsTest, ProcessSubstitutionReceivesTheOutput)
{
    const std::string table = expectedTable();
    const std::string received = root + "/received.csv";
    const std::string script = std::string("'") + QELMEASURE_PATH + "' --particles >(cat > '"
        + received + "') '" + image + "'; status=$?; wait $!; exit $status";
    Invocation shell;
    shell.arguments = {"-c", script};
    shell.program = "/bin/bash";
    const Outcome outcome = runQelmeasure(shell);
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.startsWith("Time : "));
    EXPECT_EQ(contentOf(received), table);
}

// A name that is not UTF-8 is used as the bytes it is.
TEST_F(QelMeasureOutputsTest, NameThatIsNotUtf8KeepsItsBytes)
{
    const std::string name = root + "/a\xff.csv";
    const Outcome outcome = runWith({"--particles", name, image});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(namesIn(root), (std::vector<std::string> {"a\xff.csv", "particles.bmp"}));
    EXPECT_EQ(contentOf(name), expectedTable());

    const std::string missing = root + "/no\xfe/t.csv";
    const Outcome failed = runWith({"--particles", missing, image});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.toStdString().rfind("qelmeasure: " + missing + ": ", 0), 0u);
}

// An area that covers no pixel of the image finds nothing: the report says so as always, and
// a warning on standard error tells why. An area that covers a part of the image gives none.
TEST_F(QelMeasureOutputsTest, AreaOutsideTheImageGivesAWarning)
{
    const Outcome outside = runWith({"--process-area", "300,100,400,200", image});
    ASSERT_EQ(outside.status, 0) << outside.err.toStdString();
    EXPECT_EQ(outside.out.mid(outside.out.indexOf("\r\n")).left(28).toStdString(),
        "\r\nDetection number : 0\r\n\r\nAr");
    EXPECT_EQ(outside.err.toStdString(),
        "qelmeasure: " + image
            + ": warning: the process area (300, 100)-(400, 200) lies wholly outside the 200 x "
              "60 image: nothing was measured\n");

    const Outcome partly = runWith({"--process-area", "150,50,400,200", image});
    ASSERT_EQ(partly.status, 0);
    EXPECT_TRUE(partly.err.isEmpty()) << partly.err.toStdString();
}

// Classes that do not fit in memory fail the run instead of giving a report without them.
TEST_F(QelMeasureOutputsTest, ClassesThatDoNotFitInMemoryFailTheRun)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports an allocation beyond its limit instead of "
                    "throwing, so this out-of-memory case cannot run under it";
#endif
    Invocation invocation;
    invocation.arguments = {"--divisions", "2147483647", image};
    invocation.inChild = [] {
        const rlimit limit {std::uint64_t(4) << 30, std::uint64_t(4) << 30};
        ::setrlimit(RLIMIT_AS, &limit); // below the 8 GiB of the boundaries alone
    };
    const Outcome outcome = runQelmeasure(invocation);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_EQ(outcome.err.toStdString(),
        "qelmeasure: " + image
            + ": out of memory: the 2147483647 area classes could not be made\n");
}

} // namespace
} // namespace qel::test
