// qelmeasure as a whole process: exit statuses, its messages, its report of known particles,
// the particle table, the overlay and the locale.
#include "cli/CommandLine.h"
#include "cli/MeasureImageFile.h"
#include "tests/cli/QelMeasureRun.h"
#include "tests/measurement/ExpectedOverlay.h"

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// Without its time line, which differs from run to run.
QByteArray withoutTime(const QByteArray& report)
{
    // The result starts with the CR LF that ended the time line, so the expected reports begin
    // with "\r\n".
    return report.mid(report.indexOf("\r\n"));
}

// The arguments are the complete command line of the run. IMAGE in them is a placeholder that the
// test replaces with the path of the grey image.
struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* named; // what the message must name
    // Lets GoogleTest print a failing row by its name instead of as raw bytes.
    friend void PrintTo(const UsageCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureUsageTest : public QelMeasureTest,
                            public ::testing::WithParamInterface<UsageCase> { };

TEST_P(QelMeasureUsageTest, IsAUsageError)
{
    // GetParam gives a const row, so the placeholder is replaced in a copy.
    QStringList arguments = GetParam().arguments;
    // The replacement works inside each string and is case-sensitive, so a row must not use IMAGE
    // in capitals for something else.
    arguments.replaceInStrings(u"IMAGE"_s, greyFile);
    const Outcome outcome = run(arguments);
    // Status 2 is kept for mistakes in the command line; failures at run time give 1. Standard
    // output stays empty, so nothing that looks like a result is passed on.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains(GetParam().named)) << outcome.err.toStdString();
}

// A number must fill the whole value: a leading blank, letters and a fraction are refused, as is a
// value too large for an int. 17179869184G is 2^34 times 2^30, exactly 2^64, which would wrap to 0
// in 64 bits if the multiplication were not checked. Two images make a batch, whose summary takes
// standard output unless told otherwise, so --particles - collides with it even though --summary
// is not given.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureUsageTest,
    ::testing::Values(UsageCase {"NoImage", {u"--threshold"_s, u"100"_s}, "image file"},
        // Two images are a batch, which writes no overlay of one image.
        UsageCase {"TwoImagesWithOverlay", {u"IMAGE"_s, u"other.bmp"_s, u"--overlay"_s, u"o.png"_s},
            "--overlay-dir"},
        UsageCase {"PoolWithoutBatch", {u"--pool"_s, u"IMAGE"_s}, "--pool goes with a batch"},
        UsageCase {"BatchOutputsBothOnStandardOutput",
            {u"IMAGE"_s, u"other.bmp"_s, u"--particles"_s, u"-"_s},
            "--summary and --particles cannot both write to standard output"},
        UsageCase {"NoJobs", {u"--jobs"_s, u"0"_s, u"IMAGE"_s, u"other.bmp"_s}, "--jobs"},
        UsageCase {"UnknownOption", {u"--speed"_s, u"3"_s, u"IMAGE"_s}, "unknown option '--speed'"},
        UsageCase {"FlagWithAValue", {u"--window-touch=yes"_s, u"IMAGE"_s},
            "--window-touch takes no value"},
        UsageCase {"MissingValue", {u"IMAGE"_s, u"--divisions"_s}, "--divisions"},
        UsageCase {"Fraction", {u"--threshold"_s, u"127.5"_s, u"IMAGE"_s}, "--threshold"},
        UsageCase {"Letters", {u"--min-area=five"_s, u"IMAGE"_s}, "--min-area"},
        UsageCase {"Blank", {u"--max-area"_s, u" 300"_s, u"IMAGE"_s}, "--max-area"},
        UsageCase {"TooLarge", {u"--divisions"_s, u"99999999999"_s, u"IMAGE"_s}, "--divisions"},
        UsageCase {"MemoryLimitZero", {u"--memory-limit=0"_s, u"IMAGE"_s}, "--memory-limit"},
        UsageCase {
            "MemoryLimitUnknownSuffix", {u"--memory-limit=4T"_s, u"IMAGE"_s}, "--memory-limit"},
        UsageCase {"MemoryLimitSuffixAlone", {u"--memory-limit=M"_s, u"IMAGE"_s}, "--memory-limit"},
        UsageCase {"MemoryLimitBeyond64Bits", {u"--memory-limit=17179869184G"_s, u"IMAGE"_s},
            "--memory-limit"},
        UsageCase {"ArrangeOutOfRange", {u"--arrange"_s, u"8"_s, u"IMAGE"_s}, "--arrange"},
        UsageCase {"OtherColour", {u"--object-color"_s, u"red"_s, u"IMAGE"_s}, "--object-color"},
        UsageCase {"ThreeCorners", {u"--process-area"_s, u"1,2,3"_s, u"IMAGE"_s}, "--process-area"},
        UsageCase {"FractionalCorner", {u"--process-area"_s, u"1,2,3,4.5"_s, u"IMAGE"_s},
            "--process-area"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chessboard of 512 x 512 has 131072 runs, 512 kB of run labels, whether or not any particle
// is kept: 512 kB (given as 512K) is refused with the analyser's memory error, 64M and the
// default, what the machine has, are not.
TEST_F(QelMeasureTest, MemoryLimitBoundsTheAnalysis)
{
    // Alternate pixels in a row make each run one pixel long: 256 runs in each of 512 rows are
    // 131072, and at 4 bytes a label that is 524288 bytes, just the 512K given below.
    ImageData board(512, 512, 8);
    for (int y = 0; y < 512; ++y)
        for (int x = y % 2; x < 512; x += 2)
            board.row(y)[x] = 255;
    const QString boardFile = file(u"board.bmp"_s);
    ASSERT_TRUE(greyPicture(board).save(boardFile, "BMP"));

    const Outcome refused = run({u"--memory-limit"_s, u"512K"_s, boardFile});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    // The refusal has to come as the analyser's own error with status 1, not as a crash or a
    // process killed for its memory.
    EXPECT_TRUE(refused.err.contains("Error:-7")) << refused.err.toStdString();

    // The empty list is the run with the default limit.
    for (const QStringList& enough : {QStringList {u"--memory-limit=64M"_s}, QStringList {}}) {
        const Outcome measured = run(enough + QStringList {boardFile});
        EXPECT_EQ(measured.status, 0) << measured.err.toStdString();
        // Nothing is kept, whether diagonal neighbours join or not: single pixels are below the
        // minimum of 5, and one connected piece would be far above the maximum of 300. The run
        // still succeeds.
        EXPECT_TRUE(measured.out.contains("Detection number : 0")) << measured.out.toStdString();
    }
}

// The measurement tells its caller when everything is written, with the status: qelmeasure
// ends the process there, so nothing may be left to write after it.
TEST_F(QelMeasureTest, FinishedComesAfterTheReportWithTheStatus)
{
    // This test calls the measurement inside the test process, because the moment of the callback
    // cannot be seen from outside a finished qelmeasure.
    const QString overlay = file(u"finished.png"_s);
    auto parsed
        = cli::parseCommandLine({"--overlay", overlay.toStdString(), greyFile.toStdString()});
    // The parser returns a variant. Asserting the alternative first stops the test here if the
    // arguments were refused, where std::get would throw.
    ASSERT_TRUE(std::holds_alternative<cli::MeasureOptions>(parsed));
    std::ostringstream out;
    std::ostringstream err;
    // Stays empty when the callback is not called, and an empty optional is unequal to any status,
    // so the comparison below catches that too.
    std::optional<int> finishedWith;
    std::string writtenWhenFinished;
    bool overlayWhenFinished = false;
    const int status = cli::measureImageFile(
        std::get<cli::MeasureOptions>(parsed), out, err, [&](int finishedStatus) {
            // Takes a snapshot at the moment of the call: the status, the text written so far and
            // whether the overlay exists. The checks afterwards compare it with the final state.
            finishedWith = finishedStatus;
            writtenWhenFinished = out.str();
            overlayWhenFinished = QFile::exists(overlay);
        });
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(finishedWith, status);
    EXPECT_TRUE(writtenWhenFinished.find("Detection number") != std::string::npos)
        << writtenWhenFinished;
    // Equal texts mean that nothing was added to the report after the callback, which would be
    // lost in a process that ends there.
    EXPECT_EQ(writtenWhenFinished, out.str());
    EXPECT_TRUE(overlayWhenFinished);
}

// Both options succeed without an image and write to standard output, unlike the usage errors.
TEST_F(QelMeasureTest, HelpAndVersion)
{
    const Outcome help = run({u"--help"_s});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: qelmeasure"));
    const Outcome version = run({u"--version"_s});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("qelmeasure "));
}

// A standard output that takes nothing (a full disk) fails the run, and says so.
TEST_F(QelMeasureTest, StandardOutputThatCannotBeWrittenIsAFailure)
{
    // Help, version and report are three separate ways to write to standard output, and each must
    // notice the failure.
    for (const QStringList& arguments :
        {QStringList {u"--help"_s}, QStringList {u"--version"_s}, QStringList {greyFile}}) {
        // /dev/full can be opened, but writes to it fail for lack of space. As output is usually
        // buffered, the error may show only at the flush, so the status has to be settled after
        // that.
        const Outcome outcome = run(arguments, {u"LC_ALL=C"_s}, u"/dev/full"_s);
        EXPECT_EQ(outcome.status, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(outcome.err.contains("standard output went wrong"))
            << arguments.join(u' ').toStdString() << ": " << outcome.err.toStdString();
    }
}

// A runtime error names the program and the file, as coreutils does, before the
// workstation's own text.
TEST_F(QelMeasureTest, UnreadableFileIsNamedWithTheWorkstationsText)
{
    // Nothing is created at this path, so opening fails with code -1. The file of text further
    // down can be opened but is no bitmap, which gives -4: the codes tell the two cases apart.
    const QString missing = file(u"missing.bmp"_s);
    const Outcome outcome = run({missing});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_EQ(outcome.err.toStdString(),
        "qelmeasure: " + bytesOf(missing) + ": Reading went wrong.(ErrCode=-1)\n");

    // The name ends in .bmp but the contents are plain text, so the refusal must come from reading
    // the file and not from its name.
    const QString text = file(u"notes.bmp"_s);
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture at all\n");
    // Closing flushes the text to disk before qelmeasure opens the file.
    notes.close();
    const Outcome notBitmap = run({text});
    EXPECT_EQ(notBitmap.status, 1);
    EXPECT_EQ(notBitmap.err.toStdString(),
        "qelmeasure: " + bytesOf(text) + ": Reading went wrong.(ErrCode=-4)\n");
}

// Settings that are well-formed as options but that the measurement refuses, with the text
// expected after the program and file name.
struct MessageCase {
    const char* name;
    QStringList arguments;
    const char* message;
    friend void PrintTo(const MessageCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureMessageTest : public QelMeasureTest,
                              public ::testing::WithParamInterface<MessageCase> { };

TEST_P(QelMeasureMessageTest, GivesTheWorkstationsMessage)
{
    const Outcome outcome = run(GetParam().arguments + QStringList {greyFile});
    // The values parse as numbers, so these are not usage errors: the status is 1 and the message
    // names the image file, not the option.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_EQ(outcome.err.toStdString(),
        "qelmeasure: " + bytesOf(greyFile) + ": " + GetParam().message + "\n");
}

// MinimumIsMaximum sets the minimum to 300, equal to the default maximum, which shows that the
// minimum must be strictly smaller.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureMessageTest,
    ::testing::Values(MessageCase {"OneDivision", {u"--divisions"_s, u"1"_s},
                          "Number of division should specify two or more numerical values."},
        MessageCase {"MinimumZero", {u"--min-area"_s, u"0"_s},
            "The minimum area should set up one or more numerical values."},
        MessageCase {"MinimumIsMaximum", {u"--min-area"_s, u"300"_s},
            "Please set up to become the minimum area < maximum area."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QelMeasureTest, ColourImageGetsTheImageMessage)
{
    // Qt saves this format as a bitmap of 24 bits per pixel. The file is valid and can be read, so
    // it is refused for its depth and not as a reading error.
    QImage colour(8, 8, QImage::Format_RGB888);
    colour.fill(qRgb(10, 200, 30));
    const QString path = file(u"colour.bmp"_s);
    ASSERT_TRUE(colour.save(path, "BMP"));
    const Outcome outcome = run({path});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_EQ(outcome.err.toStdString(),
        "qelmeasure: " + bytesOf(path) + ": Image BPP=1 / other than eight were inputted.\n");
}

// The report of the known particles under each setting, worked out by hand from the image:
// which particles the settings keep and the classes' boundaries from the boundary formula.
struct KnownReport {
    const char* name;
    QStringList arguments;
    // May be larger than the sum of the counts: a particle exactly as large as the maximum area is
    // detected but falls in no class.
    int detections;
    // The boundaries B(0) to B(N) and the counts C(0) to C(N-1).
    std::vector<int> boundaries;
    // One entry per class, so one fewer than the boundaries. A particle belongs to class k when
    // B(k) <= area < B(k + 1).
    std::vector<int> counts;
    friend void PrintTo(const KnownReport& row, std::ostream* os) { *os << row.name; }
};

// Builds the class lines as the report prints them, with 5, 20 and 2 becoming "     5 -     20 :
// 2". It reads one boundary beyond the last count, so boundaries must have one entry more than
// counts; the test asserts that before the call.
std::string classLines(const std::vector<int>& boundaries, const std::vector<int>& counts)
{
    std::string lines;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // Large enough for any int: three numbers of up to 11 characters, the separators, CR LF
        // and the closing null take 42.
        char line[64];
        std::snprintf(
            line, sizeof line, "%6d - %6d : %4d\r\n", boundaries[k], boundaries[k + 1], counts[k]);
        lines += line;
    }
    return lines;
}

class QelMeasureReportTest : public QelMeasureTest,
                             public ::testing::WithParamInterface<KnownReport> { };

// The time is matched by a pattern and the rest is compared as one exact text, so a change in
// spacing, line ends or order fails as well as a wrong count.
TEST_P(QelMeasureReportTest, CountsTheKnownParticles)
{
    const KnownReport& row = GetParam();
    const Outcome outcome = run(row.arguments + QStringList {greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(outcome.out)
                    .contains(QRegularExpression(u"^Time : \\d+\\.\\d\\dms\\r\\n"_s)))
        << outcome.out.toStdString();
    // Has to come before the next check, because classLines would read past the end of a shorter
    // list of boundaries.
    ASSERT_EQ(row.boundaries.size(), row.counts.size() + 1);
    EXPECT_EQ(withoutTime(outcome.out).toStdString(),
        "\r\nDetection number : " + std::to_string(row.detections)
            + "\r\n\r\nArea range           Number\r\n" + classLines(row.boundaries, row.counts));
}

// The defaults keep 5, 19, 20, 150, 299 and 300 (4 and 301 lie outside 5..300); the last class
// ends before 300.
const std::vector<int> defaultBoundaries {5, 20, 34, 49, 64, 79, 94, 108, 123, 138, 152, 167, 182,
    197, 212, 226, 241, 256, 270, 285, 300};

// The boundaries are evenly spaced and rounded, halves to the even number: by default 5 + 295k /
// 20, so 34.5 becomes 34 and 93.5 becomes 94. 20 opens the second class, 150 falls in 138 to 152,
// and 300 is detected without a class. In AreaCutsAParticle the corners are given right to left,
// and the 36 pixels of the cut particle count as a particle of their own in 34 to 49; with
// --window-touch that piece is dropped and 3 remain.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureReportTest,
    ::testing::Values(KnownReport {"Defaults", {}, 6, defaultBoundaries,
                          {2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        // Clamped to 255, which makes every pixel an object pixel: one particle of 12000.
        KnownReport {"ClampedThreshold", {u"--threshold"_s, u"300"_s}, 0, defaultBoundaries,
            std::vector<int>(20, 0)},
        KnownReport {"AllEightInSevenClasses",
            {u"--divisions=7"_s, u"--min-area=1"_s, u"--max-area=1000"_s}, 8,
            {1, 144, 286, 429, 572, 715, 857, 1000}, {4, 1, 3, 0, 0, 0, 0}},
        // Columns 0 to 100 hold 4, 5, 19 and 20 whole and cut 36 pixels off 150, which touch
        // the area's right column and are left out.
        KnownReport {"AreaAndWindowTouch",
            {u"--process-area"_s, u"0,0,100,59"_s, u"--window-touch"_s, u"--arrange=3"_s}, 3,
            defaultBoundaries, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        KnownReport {"AreaCutsAParticle", {u"--process-area"_s, u"100,0,0,59"_s}, 4,
            defaultBoundaries, {2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // White objects: the background, one piece of 12000 - 1398 pixels.
        KnownReport {"WhiteBackground",
            {u"--object-color"_s, u"white"_s, u"--min-area=1"_s, u"--max-area=100000"_s,
                u"--divisions=2"_s},
            1, {1, 50000, 100000}, {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same picture is saved with one bit per pixel, dark particles as index 0, black, and the
// background as index 1, white. Its report must equal the grey image's, apart from the time.
TEST_F(QelMeasureTest, TwoLevelFileIsMeasuredWithoutBinarization)
{
    QImage mono(imageWidth, imageHeight, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            mono.setPixel(x, y, grey.row(y)[x] == darkParticle ? 0 : 1);
    const QString path = file(u"two-level.bmp"_s);
    ASSERT_TRUE(mono.save(path, "BMP"));
    // Threshold 0 would make the grey image all white; a two-level image ignores it.
    const Outcome twoLevel = run({u"--threshold=0"_s, path});
    // The reference run uses the default threshold, which separates the particles from the
    // background, so both runs see the same object pixels.
    const Outcome greyLevel = run({greyFile});
    ASSERT_EQ(twoLevel.status, 0) << twoLevel.err.toStdString();
    EXPECT_EQ(withoutTime(twoLevel.out), withoutTime(greyLevel.out));
}

// The expected table is built from the list of drawn particles, so their order in that list must
// be the order in which the program numbers them.
TEST_F(QelMeasureTest, ParticleTableInNumberingOrder)
{
    const QString table = file(u"particles.csv"_s);
    const Outcome outcome = run({u"--particles"_s, table, greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    QFile csv(table);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    std::string expected = "number,area,left,top,right,bottom,centroid_x,centroid_y\r\n";
    int number = 0;
    for (const DrawnParticle& p : particles) {
        // The default limits leave out areas 4 and 301. Skipping them before the number is raised
        // keeps the numbers consecutive, as in the table.
        if (p.area < 5 || p.area > 300)
            continue;
        // Centroids are written with the fewest digits that read back as the same double, so they
        // can be compared as text.
        expected += std::to_string(++number) + "," + std::to_string(p.area) + ","
            + std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right())
            + "," + std::to_string(p.bottom()) + ","
            + QString::number(p.centroidX(), 'g', QLocale::FloatingPointShortest).toStdString()
            + ","
            + QString::number(p.centroidY(), 'g', QLocale::FloatingPointShortest).toStdString()
            + "\r\n";
    }
    // Today's columns come first; the measures that follow are the size tests' business.
    std::string leading;
    // The split is at LF, which leaves a CR at the end of each line and an empty piece after the
    // last one; the piece is skipped and the CR is cut off below.
    for (const QByteArray& line : csv.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.chopped(1).split(',');
        // Without a scale the table has 15 columns. The count is asserted for the header and the
        // rows before the first eight are taken.
        ASSERT_EQ(fields.size(), 15) << line.toStdString();
        leading += fields.mid(0, 8).join(',').toStdString() + "\r\n";
    }
    EXPECT_EQ(leading, expected);
}

// The overlay is compared pixel by pixel with a picture that the test code draws from the list of
// particles.
TEST_F(QelMeasureTest, OverlayDrawnAsTheDisplayDrawsIt)
{
    const QString overlay = file(u"overlay.png"_s);
    // Columns 1 to 120 hold the particles of areas 4 to 150 whole; the others lie outside.
    const Outcome outcome
        = run({u"--overlay"_s, overlay, u"--process-area=1,1,120,58"_s, greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // Entries 1 to 4 are the particles of areas 5, 19, 20 and 150. The one before them has area 4,
    // below the minimum, and the later ones are outside the process area.
    const std::vector<DrawnParticle> kept(particles.begin() + 1, particles.begin() + 5);
    // An empty text means that the pictures are equal; otherwise the failure shows what
    // firstDifference found.
    EXPECT_EQ(firstDifference(QImage(overlay),
                  expectedOverlay(imageWidth, imageHeight, particles, {1, 1, 120, 58}, kept)),
        "");
}

// The folder does not exist, so the table cannot be created. Standard output must be empty, which
// means that the report may not be sent before this failure is known.
TEST_F(QelMeasureTest, AFileThatCannotBeWrittenFailsWithoutOutput)
{
    const QString table = file(u"no-such-folder/particles.csv"_s);
    const Outcome outcome = run({u"--particles"_s, table, greyFile});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains("particles.csv")) << outcome.err.toStdString();
}

struct LocaleCase {
    const char* name;
    QStringList locale;
    // The decimal separator expected in the time.
    const char* separator;
    friend void PrintTo(const LocaleCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureLocaleTest : public QelMeasureTest,
                             public ::testing::WithParamInterface<LocaleCase> { };

// Only the time line is looked at, since it holds the number whose separator follows the locale.
TEST_P(QelMeasureLocaleTest, TimeFollowsTheEnvironment)
{
    const Outcome outcome = run({greyFile}, GetParam().locale);
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The separator is escaped because an unescaped point would match any character, and the rows
    // that expect "." would then accept a comma.
    const QString pattern = u"^Time : \\d+"_s
        + QRegularExpression::escape(QString::fromUtf8(GetParam().separator)) + u"\\d\\dms\\r\\n"_s;
    EXPECT_TRUE(QString::fromUtf8(outcome.out).contains(QRegularExpression(pattern)))
        << outcome.out.toStdString();
}

// The order of precedence is that of POSIX: LC_ALL beats LC_NUMERIC, which beats LANG. Each mixed
// row pairs a locale with a point and one with a comma, so using the wrong variable changes the
// separator and fails the row.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureLocaleTest,
    ::testing::Values(LocaleCase {"C", {u"LC_ALL=C"_s}, "."},
        LocaleCase {"GermanAll", {u"LC_ALL=de_DE.UTF-8"_s}, ","},
        LocaleCase {"AllBeatsNumeric", {u"LC_ALL=en_US.UTF-8"_s, u"LC_NUMERIC=de_DE.UTF-8"_s}, "."},
        LocaleCase {"NumericBeatsLang", {u"LC_NUMERIC=de_DE.UTF-8"_s, u"LANG=en_US.UTF-8"_s}, ","},
        LocaleCase {"Lang", {u"LANG=fr_FR.UTF-8"_s}, ","}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
