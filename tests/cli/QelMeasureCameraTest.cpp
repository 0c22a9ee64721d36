// qelmeasure --camera as a whole process, headless: the test pattern, the replay of the sample
// bitmaps against the reports of the same files, and hostile configuration files, each of which
// must end in a clean failure within the guard instead of a hang or a crash.
#include "support/VisibleText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::string_literals;

// As constructed it describes a failed run, which is what run() returns when the guard expires.
// Tests therefore check finished before they trust the other fields.
struct Outcome {
    bool finished = false; // false: killed by the guard, or crashed
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A camera that never delivers must not hang the test suite: well beyond Open's own waits.
constexpr int guardMs = 60000;

// STANDARD_OUTPUT_FILE, when given, takes the standard output in place of the outcome's.
Outcome run(const QStringList& arguments, const QString& standardOutputFile = {})
{
    QProcess process;
    // With a redirection the process has nothing to hand back through the pipe, and the outcome's
    // out stays empty.
    if (!standardOutputFile.isEmpty())
        process.setStandardOutputFile(standardOutputFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Fixes the locale over whatever the machine has set, since the tests compare messages word
    // for word.
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QELMEASURE_PATH), arguments);
    // Also false if the program could not be started. The second wait lets the killed process end
    // before the QProcess object is destroyed.
    if (!process.waitForFinished(guardMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash ends within the guard too, and is told apart by its exit status, not by its code.
    return {process.exitStatus() == QProcess::NormalExit, process.exitCode(),
        process.readAllStandardOutput(), process.readAllStandardError()};
}

// The reports of one run, each without its time line (which differs from run to run).
QList<QByteArray> reportsWithoutTime(const QByteArray& out)
{
    constexpr QByteArrayView timeLine = "Time : ";
    QList<QByteArray> reports;
    // Anything printed before the first report would otherwise be skipped unnoticed by the search
    // below.
    EXPECT_TRUE(out.isEmpty() || out.startsWith(timeLine)) << out.toStdString();
    qsizetype start = out.indexOf(timeLine);
    while (start >= 0) {
        // Searching from start + 1 steps past the current time line. For the last report next is
        // -1, and a length of -1 takes everything to the end.
        const qsizetype next = out.indexOf(timeLine, start + 1);
        const QByteArray report = out.mid(start, next < 0 ? -1 : next - start);
        // The cut is made before the line end, so each returned report begins with "\r\n".
        // Comparisons with a literal have to include it.
        reports.push_back(report.mid(report.indexOf("\r\n")));
        start = next;
    }
    return reports;
}

// Writes a configuration file of these bytes (NUL included) into the folder; returns its path.
QString writeConfiguration(
    const QTemporaryDir& folder, const std::string& bytes, const QString& name = u"camera.ini"_s)
{
    const QString path = folder.filePath(name);
    // Streaming a std::string writes its full length, so a NUL does not end the file early. The
    // temporary stream is closed at the end of the statement, before the path is used.
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
    return path;
}

// Each test has a temporary folder of its own, removed with the fixture, so the common name
// camera.ini never meets that of another test.
class QelMeasureCameraTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString configuration(const std::string& bytes) const
    {
        return writeConfiguration(folder, bytes);
    }

    QTemporaryDir folder;
};

// The expected number is kept as text because it is compared inside the report's line, together
// with the line end: "1" cannot pass for "12".
struct PatternCase {
    const char* name;
    const char* pattern;
    QStringList options;
    int frames;
    const char* detected; // the report's second line
    friend void PrintTo(const PatternCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureCameraPattern : public QelMeasureCameraTest,
                                public ::testing::WithParamInterface<PatternCase> { };

TEST_P(QelMeasureCameraPattern, PrintsAReportPerFrame)
{
    // The s suffix makes the literal a std::string, so that the pattern's name can be appended to
    // it.
    const QString ini = configuration(
        "[Video]\nSource=videotestsrc\nWidth=64\nHeight=48\n[Source]\nis-live=true\npattern="s
        + GetParam().pattern + "\n");
    QStringList arguments {u"--camera"_s, ini, u"--frames"_s, QString::number(GetParam().frames)};
    arguments += GetParam().options;
    const Outcome outcome = run(arguments);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    const auto reports = reportsWithoutTime(outcome.out);
    // The count is asserted first: with no reports at all, the loop below would check nothing and
    // pass.
    ASSERT_EQ(reports.size(), GetParam().frames) << outcome.out.toStdString();
    for (const QByteArray& report : reports)
        EXPECT_TRUE(report.startsWith("\r\nDetection number : "_ba + GetParam().detected + "\r\n"))
            << report.toStdString();
}

// A whole 64 x 48 frame of the object colour is one particle of 3072 pixels.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureCameraPattern,
    ::testing::Values(PatternCase {"WhiteHasNoBlackParticle", "white", {}, 1, "0"},
        PatternCase {"BlackIsOneParticle", "black", {u"--max-area"_s, u"5000"_s}, 3, "1"},
        PatternCase {"TooLargeForTheAreaFilter", "black", {}, 1, "0"},
        PatternCase {"WhiteObjects", "white",
            {u"--object-color"_s, u"white"_s, u"--max-area=5000"_s}, 2, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A standard output that takes no report (a full disk) fails the run, in the words of an image
// file's run.
TEST_F(QelMeasureCameraTest, StandardOutputThatCannotBeWrittenIsAFailure)
{
    // Every write to /dev/full fails as on a full disk, while opening it succeeds. The failure
    // therefore comes only when the report is written.
    const QString ini = configuration("[Video]\nSource=videotestsrc\nWidth=16\nHeight=8\n");
    const Outcome outcome = run({u"--camera"_s, ini}, u"/dev/full"_s);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 1);
    // The whole of standard error is compared, so the message must come once and alone.
    EXPECT_EQ(outcome.err.toStdString(),
        "qelmeasure: writing the report to standard output went wrong\n");
}

// The frames are measured within --memory-limit as an image file is: a frame whose analysis
// does not fit ends the run with the analyser's code and prints no report.
TEST_F(QelMeasureCameraTest, TheMemoryLimitHoldsForCameraFrames)
{
    const QString ini = configuration("[Video]\nSource=videotestsrc\nWidth=64\nHeight=48\n[Source]"
                                      "\nis-live=true\npattern=black\n");
    const QStringList arguments {u"--camera"_s, ini, u"--max-area"_s, u"5000"_s};
    // The same frame and options with ample memory, which shows that the failure below is due to
    // the limit alone.
    const Outcome enough = run(arguments + QStringList {u"--memory-limit=1M"_s});
    ASSERT_TRUE(enough.finished);
    EXPECT_EQ(enough.status, 0) << enough.err.toStdString();
    EXPECT_EQ(reportsWithoutTime(enough.out).size(), 1);

    // A frame of 48 runs takes about 300 bytes of labelling and 600 of results.
    const Outcome tooLittle = run(arguments + QStringList {u"--memory-limit=256"_s});
    // 256 bytes are less than the labelling alone takes, so the analysis cannot finish.
    ASSERT_TRUE(tooLittle.finished);
    EXPECT_EQ(tooLittle.status, 1);
    EXPECT_TRUE(tooLittle.out.isEmpty()) << tooLittle.out.toStdString();
    EXPECT_TRUE(tooLittle.err.contains("-7")) << tooLittle.err.toStdString();
}

// The same measurement as of the files themselves, frame after frame, cycling.
TEST_F(QelMeasureCameraTest, ReplayOfTheSampleBitmapsReportsWhatTheFilesReport)
{
    const QDir samples(QStringLiteral(QEL_SOURCE_DIR "/samples"));
    const QStringList files = samples.entryList({u"*.bmp"_s}, QDir::Files, QDir::Name);
    // The frame arithmetic below depends on exactly four files. Sorting by name gives the order in
    // which the replay is expected to deliver them.
    ASSERT_EQ(files.size(), 4);
    const QString ini = configuration("[Video]\nSource=files\nFolder="s
        + samples.absolutePath().toStdString() + "\nPattern=*.bmp\n");
    const QStringList options {u"--threshold"_s, u"100"_s, u"--max-area"_s, u"2000"_s};

    const Outcome camera = run(QStringList {u"--camera"_s, ini, u"--frames"_s, u"5"_s} + options);
    ASSERT_TRUE(camera.finished);
    ASSERT_EQ(camera.status, 0) << camera.err.toStdString();
    const auto reports = reportsWithoutTime(camera.out);
    ASSERT_EQ(reports.size(), 5);
    for (int frame = 0; frame < 5; ++frame) {
        // The fifth frame, index 4, gives 4 % 4 = 0 and is compared with the first file again.
        // Both runs share the same options.
        const Outcome file = run(options + QStringList {samples.filePath(files[frame % 4])});
        ASSERT_EQ(file.status, 0) << file.err.toStdString();
        // value(0) gives an empty array when the file's run printed no report, which fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(reports[frame], reportsWithoutTime(file.out).value(0)) << "frame " << frame;
    }
}

TEST_F(QelMeasureCameraTest, FramesAreTheIntervalApart)
{
    const QString ini = configuration(
        "[Video]\nSource=videotestsrc\nWidth=16\nHeight=8\n[Source]\nis-live=true\n");
    QElapsedTimer timer;
    timer.start();
    // Three frames have two gaps between them, so at least 2 x 700 = 1400 ms must pass.
    const Outcome outcome
        = run({u"--camera"_s, ini, u"--frames"_s, u"3"_s, u"--interval"_s, u"700"_s});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(reportsWithoutTime(outcome.out).size(), 3);
    // Only a lower bound: the time also covers starting the process and opening the camera, which
    // vary with the machine.
    EXPECT_GE(timer.elapsed(), 1400) << "two waits of 700 ms at least";
}

TEST_F(QelMeasureCameraTest, AFrameThatDoesNotComeIsTheWorkstationsMessageAfterTheReportsBefore)
{
    // The source ends its stream after a single buffer, so the second of the three frames never
    // arrives.
    const QString ini = configuration(
        "[Video]\nSource=videotestsrc\nWidth=16\nHeight=8\n[Source]\nnum-buffers=1\n");
    const Outcome outcome = run({u"--camera"_s, ini, u"--frames"_s, u"3"_s});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 1);
    // The report of the frame that did arrive stays on standard output although the run as a whole
    // fails.
    EXPECT_EQ(reportsWithoutTime(outcome.out).size(), 1);
    EXPECT_TRUE(outcome.err.contains(
        "qelmeasure: " + QFile::encodeName(ini) + ": Taking in of video went wrong. (code -13)"))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("ended its stream")) << outcome.err.toStdString();
}

// The configuration is made by a function because not every case is a text file: some are a FIFO,
// a link or a folder, and their paths are known only once the test's folder exists.
struct HostileCase {
    const char* name;
    // Makes the configuration path in the folder.
    std::function<QString(const QTemporaryDir&)> make;
    int code; // the camera's code
    // Each entry must occur somewhere on standard error. Their order is not checked.
    std::vector<QByteArray> reason; // what the camera's reason says
    friend void PrintTo(const HostileCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureCameraHostile : public QelMeasureCameraTest,
                                public ::testing::WithParamInterface<HostileCase> { };

// One check for all cases: a normal exit with status 1, nothing on standard output, the path and
// code in the message, and no control character passed through raw.
TEST_P(QelMeasureCameraHostile, FailsCleanlyWithTheMessageAndTheReason)
{
    const QString path = GetParam().make(folder);
    const Outcome outcome = run({u"--camera"_s, path});
    ASSERT_TRUE(outcome.finished) << "hung or crashed";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    // The message names the program and the file the way coreutils' messages do.
    const QByteArray shownPath
        = QByteArray::fromStdString(visibleText(QFile::encodeName(path).toStdString()));
    // The path is expected as visibleText shows it, which matters for the case whose file name
    // contains an escape character.
    EXPECT_TRUE(outcome.err.contains("qelmeasure: " + shownPath
        + ": Opening of a video device went wrong. (code " + QByteArray::number(GetParam().code)
        + ")"))
        << outcome.err.toStdString();
    for (const QByteArray& words : GetParam().reason)
        EXPECT_TRUE(outcome.err.contains(words)) << outcome.err.toStdString();
    // The newline is the one control character allowed. The cast is needed where char is signed: a
    // byte of a UTF-8 sequence would be negative there and count as below 0x20.
    for (const char byte : outcome.err)
        EXPECT_FALSE((static_cast<unsigned char>(byte) < 0x20 && byte != '\n') || byte == 0x7F)
            << "raw control character on standard error: " << outcome.err.toStdString();
}

// The text is captured by value, since the function is called long after this one has returned.
HostileCase withText(const char* name, std::string text, int code, std::vector<QByteArray> reason)
{
    return {name, [text](const QTemporaryDir& folder) { return writeConfiguration(folder, text); },
        code, std::move(reason)};
}

// The codes separate the stages: -1 for a path that does not exist, -2 for something that is no
// ordinary file or is too large, -3 for control characters in the text, -4 for a value out of
// range and -6 for a source that is not accepted. In the first case the s suffix keeps the text
// behind the NUL, which a plain literal would lose. 1 << 20 semicolons are 1,048,576 bytes, so the
// lines around them push the file over the limit. 16385 is the first width refused.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureCameraHostile,
    ::testing::Values(
        withText("NulInALine", "[Video]\nSource=videotestsrc\n[Source]\npattern=white\0smpte\n"s,
            -3, {"line 4", "\\x00"}),
        withText("EscapeSequenceInAComment", "[Video]\nSource=videotestsrc ; \x1b]0;owned\x07\n",
            -3, {"line 2", "\\x1b"}),
        HostileCase {"Fifo",
            [](const QTemporaryDir& folder) {
                // Opening a FIFO for reading normally waits for a writer, and none ever comes
                // here. The program has to look at the kind of file first.
                const QString path = folder.filePath(u"fifo.ini"_s);
                EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                return path;
            },
            -2, {"is a FIFO"}},
        HostileCase {"LinkToDevZero",
            [](const QTemporaryDir& folder) {
                // The link looks like an ordinary .ini file, but what it leads to never ends. The
                // kind has to be judged by the link's target.
                const QString path = folder.filePath(u"zero.ini"_s);
                EXPECT_TRUE(QFile::link(u"/dev/zero"_s, path));
                return path;
            },
            -2, {"is a character device"}},
        HostileCase {"Folder", [](const QTemporaryDir& folder) { return folder.path(); }, -2,
            {"is a folder"}},
        withText("LargerThanOneMebibyte",
            "[Video]\nSource=videotestsrc\n" + std::string(1 << 20, ';') + "\n", -2,
            {"larger than 1048576 bytes"}),
        HostileCase {"ControlCharacterInThePath",
            [](const QTemporaryDir& folder) {
                // The file is not created. The name holds a terminal's escape sequence, which the
                // message must show as the visible characters \x1b.
                return folder.filePath(QString::fromUtf8("a\x1b[2Jb.ini"));
            },
            -1, {"a\\x1b[2Jb.ini\" does not exist"}},
        withText("ImageSequenceWithAFormat",
            "[Video]\nSource=imagesequencesrc\n[Source]\nlocation=%s%s%n\n", -6,
            {"\"imagesequencesrc\" is no camera source",
                "v4l2src, aravissrc, videotestsrc, libcamerasrc or files"}),
        withText("ScreenCapture", "[Video]\nSource=ximagesrc\n", -6,
            {"\"ximagesrc\" is no camera source"}),
        withText("FileSource", "[Video]\nSource=filesrc\n[Source]\nlocation=/etc/passwd\n", -6,
            {"\"filesrc\" is no camera source"}),
        withText("WidthBeyondTheBitmapCodec", "[Video]\nSource=videotestsrc\nWidth=16385\n", -4,
            {"line 3", "from 1 to 16384"}),
        withText("HeightBeyondTheBitmapCodec", "[Video]\nSource=videotestsrc\nHeight=32768\n", -4,
            {"from 1 to 16384"})),
    [](const auto& info) { return std::string(info.param.name); });

// The text in named must occur in the message, so that the user learns which argument was wrong.
struct UsageCase {
    const char* name;
    QStringList arguments; // CAMERA stands for a good configuration file
    const char* named;
    friend void PrintTo(const UsageCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureCameraUsage : public QelMeasureCameraTest,
                              public ::testing::WithParamInterface<UsageCase> { };

TEST_P(QelMeasureCameraUsage, IsAUsageErrorAndOpensNoCamera)
{
    QStringList arguments = GetParam().arguments;
    // Replaces the word inside longer arguments too, as in "--camera=CAMERA". The match is
    // case-sensitive, so the option's own name is left alone.
    arguments.replaceInStrings(u"CAMERA"_s, configuration("[Video]\nSource=videotestsrc\n"));
    const Outcome outcome = run(arguments);
    ASSERT_TRUE(outcome.finished);
    // 2 stands for a wrong command line, in contrast to the 1 of a run that started and failed.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains(GetParam().named)) << outcome.err.toStdString();
    EXPECT_FALSE(outcome.err.contains("QelVideo")) << outcome.err.toStdString();
}

// image.bmp and the output files are never created: the arguments alone must be enough to refuse
// the run. An image next to --camera is tried in both orders, and --particles is refused here
// together with two frames.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureCameraUsage,
    ::testing::Values(
        UsageCase {"CameraAndAnImage", {u"--camera"_s, u"CAMERA"_s, u"image.bmp"_s}, "image.bmp"},
        UsageCase {"ImageAndCamera", {u"image.bmp"_s, u"--camera=CAMERA"_s}, "image.bmp"},
        UsageCase {"FramesWithoutCamera", {u"--frames"_s, u"2"_s, u"image.bmp"_s},
            "--frames needs --camera"},
        UsageCase {"IntervalWithoutCamera", {u"--interval=5"_s, u"image.bmp"_s},
            "--interval needs --camera"},
        UsageCase {"NoFrame", {u"--camera"_s, u"CAMERA"_s, u"--frames"_s, u"0"_s}, "--frames"},
        UsageCase {"NegativeInterval", {u"--camera"_s, u"CAMERA"_s, u"--interval"_s, u"-1"_s},
            "--interval"},
        UsageCase {"FramesNotANumber", {u"--camera"_s, u"CAMERA"_s, u"--frames=2x"_s}, "--frames"},
        UsageCase {"EmptyCamera", {u"--camera="_s}, "--camera"},
        UsageCase {"CameraWithParticlesOfTwoFrames",
            {u"--camera"_s, u"CAMERA"_s, u"--frames=2"_s, u"--particles"_s, u"p.csv"_s},
            "--particles"},
        UsageCase {
            "CameraWithOverlay", {u"--camera"_s, u"CAMERA"_s, u"--overlay=o.png"_s}, "--overlay"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
