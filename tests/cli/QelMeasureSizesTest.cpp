// qelmeasure's size outputs as a whole process: the JSON document read by Python's json module
// and jq, the particle table by Python's csv module, the scale from --scale, a calibration file
// or the camera's configuration, the options that change the sizes, and the plain report that
// stays as it was.
#include "QelMeasureRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <ostream>
#include <string>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::string_literals;

// Runs a Python script with arguments; its exit status, and what it wrote on failure.
struct ScriptOutcome {
    // Stays -1 when the script gave no exit status of its own, because it did not finish or was
    // killed by a signal. Tests expect 0, so either of these fails like a failed assert in the
    // script.
    int status = -1;
    std::string output;
};

// The script text goes to the interpreter after -c, so inside it sys.argv[0] is "-c" and the first
// entry of arguments is sys.argv[1]. A failing assert ends Python with status 1 and a traceback,
// which comes back in output for the test's message.
ScriptOutcome python(const char* script, const QStringList& arguments)
{
    QProcess process;
    // Python writes its traceback to standard error; merging the channels lets the one readAll
    // below pick it up.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        u"/usr/bin/python3"_s, QStringList {u"-c"_s, QString::fromUtf8(script)} + arguments);
    // False after 60 seconds and also when the interpreter could not be started. Returning here
    // destroys the QProcess, which kills a script that still runs.
    if (!process.waitForFinished(60000))
        return {-1, "python3 did not finish"};
    // exitCode means something only after a normal exit, so a crashed interpreter is turned into
    // -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAll().toStdString()};
}

// With -e, jq's exit status follows the last value the filter gives: 0 for a value other than
// false and null, 1 for false or null. A filter written as one boolean expression therefore works
// as an assertion, and the caller compares the result with 0.
int jq(const QString& filter, const QString& file)
{
    QProcess process;
    process.start(u"jq"_s, {u"-e"_s, filter, file});
    // -1 covers a jq that is not installed, hangs or crashes; it differs from 0, so the comparison
    // in the test fails and does not pass by accident.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The stream is a temporary that is destroyed at the end of the statement, so the bytes are
// flushed and the file is closed before a child process is started to read it. Binary mode and
// truncation make the file hold exactly these bytes, which the line numbers expected in the
// messages rely on.
void writeFile(const QString& path, const std::string& bytes)
{
    std::ofstream(bytesOf(path), std::ios::binary | std::ios::trunc) << bytes;
}

// Everything after the report's first line, the time, which differs from run to run.
QByteArray withoutTime(const QByteArray& report)
{
    // The CR LF that ends the time line stays in the result, so expected texts begin with "\r\n".
    // Text without a CR LF comes back whole, since indexOf gives -1 and mid then starts at the
    // beginning.
    return report.mid(report.indexOf("\r\n"));
}

// The document of the grid of known particles: areas 4 and 301 left out by the default
// limits, the others kept, near-square and without holes.
const char* gridDocumentCheck = R"(
import json, math, sys
with open(sys.argv[1], encoding="utf-8") as f:
    d = json.load(f)
assert list(d) == ["file", "width", "height", "version", "settings", "scale", "count",
    "classes", "rejected", "distribution", "note"], list(d)
assert d["file"] == sys.argv[2] and (d["width"], d["height"]) == (200, 60)
assert d["settings"] == {"threshold": 128, "divisions": 20, "min_area": 5, "max_area": 300,
    "object_color": "BLACK", "arrange": 0, "window_touch": False, "process_area": None,
    "fill_holes": False, "edge_correction": False}, d["settings"]
assert d["scale"] is None
assert d["count"] == 6 and sum(d["classes"]) == 5 and len(d["classes"]) == 20
assert d["rejected"] == {"below_min": 1, "above_max": 1, "touching": 0}, d["rejected"]
dist = d["distribution"]
assert dist["unit"] == "px"
ecd = sorted(math.sqrt(4 * a / math.pi) for a in [5, 19, 20, 150, 299, 300])
n = dist["number"]
assert n["d10"] == ecd[0] and n["d50"] == ecd[2] and n["d90"] == ecd[5], n
assert abs(n["mean"] - sum(ecd) / 6) < 1e-12
v = dist["volume"]
assert abs(v["d43"] - sum(x**4 for x in ecd) / sum(x**3 for x in ecd)) < 1e-12
assert abs(v["d32"] - sum(x**3 for x in ecd) / sum(x**2 for x in ecd)) < 1e-12
classes = dist["geometric_classes"]
assert classes[0]["lower"] == 1 and classes[-1]["upper"] > ecd[-1] >= classes[-1]["lower"]
assert sum(c["count"] for c in classes) == 6
assert d["note"].startswith("fewer than 61,000 particles")
)";

// Two independent readers look at the same file: Python checks the key order and the figures,
// recomputed from the known areas, and jq checks that a second parser accepts the document.
TEST_F(QelMeasureTest, TheJsonDocumentReadsBackInPythonAndJq)
{
    const QString json = file(u"sizes.json"_s);
    const Outcome outcome = run({u"--json"_s, json, greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The image path is the script's second argument because the document's "file" must repeat the
    // path as it was given on the command line.
    const ScriptOutcome checked = python(gridDocumentCheck, {json, greyFile});
    EXPECT_EQ(checked.status, 0) << checked.output;
    // In jq a missing key also equals null, so .scale == null alone would not show that the key is
    // there. The Python check of the full key list settles that.
    EXPECT_EQ(jq(u".count == 6 and .scale == null and .distribution.unit == \"px\" and "
                 ".rejected.below_min == 1 and .rejected.above_max == 1"_s,
                  json),
        0);
}

// With "-" as the file name the document takes the place of the report on standard output, so
// another program can parse the stream without cutting anything off.
TEST_F(QelMeasureTest, TheJsonOnStandardOutputIsAlone)
{
    const Outcome outcome = run({u"--json=-"_s, greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    ASSERT_TRUE(outcome.out.startsWith("{\"file\":")) << outcome.out.toStdString();
    // One line feed in all, and the next check finds it at the very end: the document is a single
    // line. The camera test with several frames relies on this when it splits the output into one
    // document per line.
    EXPECT_EQ(outcome.out.count('\n'), 1);
    EXPECT_TRUE(outcome.out.endsWith("}\n"));
}

// What the size options change, and that the report does not change with them.
TEST_F(QelMeasureTest, ThePlainReportIsTheSameWithOrWithoutSizeOutputs)
{
    // The reference run without options. It is asserted, because a failed run with empty output
    // would make the comparisons below say nothing.
    const Outcome plain = run({greyFile});
    ASSERT_EQ(plain.status, 0);
    ASSERT_TRUE(plain.out.startsWith("Time : "));
    // The rows mix outputs to files with options that only change sizes, including a scale and
    // hole filling with no size output at all. None of them sends a size output to "-", which
    // would replace the report being compared.
    for (const QStringList& options : {QStringList {u"--json"_s, file(u"a.json"_s)},
             QStringList {u"--particles"_s, file(u"a.csv"_s), u"--scale=0.5"_s},
             QStringList {u"--json"_s, file(u"b.json"_s), u"--fill-holes"_s, u"--particles"_s,
                 file(u"b.csv"_s)},
             QStringList {u"--scale=2"_s, u"--fill-holes"_s}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const Outcome sized = run(options + QStringList {greyFile});
        ASSERT_EQ(sized.status, 0) << sized.err.toStdString();
        // Only the text after the time line can be compared, as the two runs take different times.
        EXPECT_EQ(withoutTime(sized.out), withoutTime(plain.out));
        EXPECT_TRUE(sized.err.isEmpty()) << sized.err.toStdString();
    }
}

// Takes the table's path and, optionally, the scale. Without a scale it wants 15 columns, with one
// 20. The file is opened with newline="" so that Python keeps the CR LF pairs and a bare LF can be
// found. Lengths in micrometres are compared exactly with the pixel value times the scale, so the
// printed digits must read back as the same double; the area has a tolerance because the order of
// its two multiplications may round differently.
const char* tableCheck = R"(
import csv, math, sys
scale = float(sys.argv[2]) if len(sys.argv) > 2 else None
with open(sys.argv[1], newline="", encoding="ascii") as f:
    raw = f.read()
assert raw.endswith("\r\n") and "\n" not in raw.replace("\r\n", "")
rows = list(csv.reader(raw.splitlines(True)))
header = ["number", "area", "left", "top", "right", "bottom", "centroid_x", "centroid_y",
    "ecd", "feret_max", "feret_min", "feret_angle", "perimeter", "circularity", "aspect_ratio"]
if scale:
    header += ["area_um2", "ecd_um", "feret_max_um", "feret_min_um", "perimeter_um"]
assert rows[0] == header, rows[0]
assert [int(r[1]) for r in rows[1:]] == [5, 19, 20, 150, 299, 300]
for r in rows[1:]:
    c = dict(zip(header, r))
    area = int(c["area"])
    width, height = int(c["right"]) - int(c["left"]) + 1, int(c["bottom"]) - int(c["top"]) + 1
    assert float(c["ecd"]) == math.sqrt(4 * area / math.pi), c
    # Each particle is its full rows and a shorter last one: the longest pair of corners
    # spans the box.
    assert abs(float(c["feret_max"]) - math.hypot(width, height)) < 1e-9, c
    assert 0 <= float(c["feret_angle"]) < 180
    assert float(c["aspect_ratio"]) >= 1 and float(c["circularity"]) > 0
    if scale:
        assert float(c["ecd_um"]) == float(c["ecd"]) * scale, c
        assert float(c["feret_max_um"]) == float(c["feret_max"]) * scale, c
        assert float(c["feret_min_um"]) == float(c["feret_min"]) * scale, c
        assert float(c["perimeter_um"]) == float(c["perimeter"]) * scale, c
        assert abs(float(c["area_um2"]) - area * scale * scale) < 1e-9 * area, c
)";

// Both rounds write the same path, so the second run also has to replace the first table
// completely: leftover rows would break the script's list of areas.
TEST_F(QelMeasureTest, TheParticleTableHasTheMeasuresInPixelsThenInMicrometres)
{
    const QString table = file(u"particles.csv"_s);
    // The empty string means no --scale option. It must not be passed on, as the script takes a
    // second argument for a scale and float("") would raise an error.
    for (const QString& scale : {QString(), u"0.65"_s}) {
        SCOPED_TRACE(scale.toStdString());
        QStringList arguments {u"--particles"_s, table, greyFile};
        if (!scale.isEmpty())
            arguments += {u"--scale"_s, scale};
        const Outcome outcome = run(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
        QStringList check {table};
        // The same text goes to qelmeasure and to Python, so both parse 0.65 to the same double
        // and the exact comparisons in the script can hold.
        if (!scale.isEmpty())
            check += scale;
        const ScriptOutcome checked = python(tableCheck, check);
        EXPECT_EQ(checked.status, 0) << checked.output;
    }
}

// One run may write both outputs as long as they go to different places. Here the table takes
// standard output in place of the report and the JSON goes to a file.
TEST_F(QelMeasureTest, TheJsonAndTheTableTogether)
{
    const QString json = file(u"sizes.json"_s);
    const QString table = file(u"particles.csv"_s);
    const Outcome outcome
        = run({u"--json"_s, json, u"--particles=-"_s, u"--scale"_s, u"0.5"_s, greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.startsWith("number,area,")) << outcome.out.toStdString();
    // A scale switches the distribution's unit from "px" to "um"; the count stays at 6 because the
    // area limits are still in pixels.
    EXPECT_EQ(
        jq(u".count == 6 and .scale.um_per_px == 0.5 and .distribution.unit == \"um\""_s, json), 0);
    // Two outputs to standard output, or to one file, would mix or overwrite each other. Both are
    // usage errors, status 2, and not failures of the measurement.
    EXPECT_EQ(run({u"--json=-"_s, u"--particles=-"_s, greyFile}).status, 2);
    EXPECT_EQ(run({u"--json"_s, json, u"--particles"_s, json, greyFile}).status, 2);
}

// The particles the analyser left out, by reason: a process area across the particle of
// area 19 (columns 50 to 54) with Window touch.
TEST_F(QelMeasureTest, TheRejectedParticlesByReason)
{
    // The area ends at column 52, inside the particle on columns 50 to 54, so that one is counted
    // as touching. Area 4 is below the minimum of 5 and area 5 is the one kept. The larger
    // particles lie beyond the process area and appear under no reason, which is why above_max is
    // 0.
    const Outcome outcome
        = run({u"--json=-"_s, u"--window-touch"_s, u"--process-area=0,0,52,59"_s, greyFile});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The jq helper reads a file, so the captured output is written to one first.
    const QString json = file(u"out.json"_s);
    writeFile(json, outcome.out.toStdString());
    EXPECT_EQ(jq(u".count == 1 and .rejected == {\"below_min\": 1, \"above_max\": 0, "
                 "\"touching\": 1} and .settings.process_area == [0, 0, 52, 59]"_s,
                  json),
        0)
        << outcome.out.toStdString();
}

// One calibration file and what must come of it. The status decides how the row is checked: with 0
// the text in said is looked for in the JSON on standard output, otherwise in the message on
// standard error.
struct CalibrationCase {
    const char* name;
    std::string text; // the calibration file
    QStringList options; // besides --calibration FILE
    int status;
    const char* said; // on standard error (with the file named), or the scale in the JSON
    // GoogleTest finds this by argument-dependent lookup and shows a failing row by its name;
    // without it the row would be printed as raw bytes.
    friend void PrintTo(const CalibrationCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureCalibration : public QelMeasureTest,
                              public ::testing::WithParamInterface<CalibrationCase> { };

// The row's text is written to scale.ini and given with --calibration, followed by the row's
// options and the image.
TEST_P(QelMeasureCalibration, TakesTheScaleOrNamesTheFileAndLine)
{
    const QString calibration = file(u"scale.ini"_s);
    writeFile(calibration, GetParam().text);
    const Outcome outcome = run(QStringList {u"--json=-"_s, u"--calibration"_s, calibration}
        + GetParam().options + QStringList {greyFile});
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.err.toStdString();
    // A refused calibration must leave standard output empty, so that no half result is taken for
    // a document, and the message must begin with the program's name and the quoted path of the
    // file.
    if (GetParam().status != 0) {
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_TRUE(outcome.err.startsWith("qelmeasure: \"" + calibration.toUtf8() + "\""))
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(GetParam().said)) << outcome.err.toStdString();
        return;
    }
    EXPECT_TRUE(outcome.out.contains(GetParam().said)) << outcome.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureCalibration,
    ::testing::Values(
        CalibrationCase {"Measured",
            "; lens 10x\n[Calibration]\nMicrometresPerPixel=0.65\nMethod=measured\n"
            "Reference=Stage micrometer 1234\nDate=2026-12-24\n",
            {}, 0,
            R"("scale":{"um_per_px":0.65,"method":"measured","reference":"Stage micrometer 1234","date":"2026-12-24"})"},
        CalibrationCase {"ScaleWins", "[Calibration]\nMicrometresPerPixel=0.65\n",
            {u"--scale"_s, u"2"_s}, 0,
            R"("scale":{"um_per_px":2,"method":"entered","reference":"","date":""})"},
        CalibrationCase {
            "NotASetting", "[Calibration]\nMicrometresPerPixel=0.65\nDate\n", {}, 1, "line 3: "},
        CalibrationCase {
            "BadNumber", "\n[Calibration]\nMicrometresPerPixel=0,65\n", {}, 1, "line 3: "},
        CalibrationCase {"Missing", "[Calibration]\nMethod=entered\n", {}, 1, "line 1: "},
        CalibrationCase {"MalformedEvenWhenTheScaleWins", "[Calibration]\nMicrometresPerPixel=-1\n",
            {u"--scale=2"_s}, 1, "line 2: "},
        CalibrationCase {
            "NoSection", "[Video]\nSource=videotestsrc\n", {}, 1, "has no [Calibration] section"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line is correct here and only the file is missing, so the status is 1, as for other
// runtime errors, and not the 2 of a usage error.
TEST_F(QelMeasureTest, ACalibrationFileThatIsNotThereIsAnError)
{
    const Outcome outcome = run({u"--json=-"_s, u"--calibration"_s, file(u"none.ini"_s), greyFile});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains("none.ini")) << outcome.err.toStdString();
}

// The unnamed namespace keeps this type apart from another UsageCase elsewhere in qel::test, even
// when both are linked into one program.
struct UsageCase {
    const char* name;
    QStringList options;
    const char* named;
    friend void PrintTo(const UsageCase& row, std::ostream* os) { *os << row.name; }
};

class QelMeasureSizeUsage : public QelMeasureTest,
                            public ::testing::WithParamInterface<UsageCase> { };

// The image is a good one, so the row's option alone causes the error. Status 2 with an empty
// standard output shows that no report or document was written.
TEST_P(QelMeasureSizeUsage, IsAUsageErrorNamingTheOption)
{
    const Outcome outcome = run(GetParam().options + QStringList {greyFile});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains(GetParam().named)) << outcome.err.toStdString();
}

// Numbers use a decimal point and must be finite and above zero, so "0,5", "inf" and "0" are
// refused. --edge-correction is accepted only together with --window-touch. An option with an
// equals sign and nothing after it counts as an error and not as if it had been left out.
INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureSizeUsage,
    ::testing::Values(UsageCase {"ZeroScale", {u"--scale=0"_s}, "--scale"},
        UsageCase {"CommaScale", {u"--scale=0,5"_s}, "--scale"},
        UsageCase {"InfiniteScale", {u"--scale=inf"_s}, "--scale"},
        UsageCase {"BadClasses", {u"--geometric-classes=1,1,10"_s}, "--geometric-classes"},
        UsageCase {
            "EdgeCorrectionWithoutWindowTouch", {u"--edge-correction"_s}, "--edge-correction"},
        UsageCase {"FlagWithValue", {u"--fill-holes=1"_s}, "--fill-holes takes no value"},
        UsageCase {"EmptyJson", {u"--json="_s}, "--json"}),
    [](const auto& info) { return std::string(info.param.name); });

// A ring of 9 x 9 with a 3 x 3 hole, and a square of 4 x 4, on a light background.
class QelMeasureShapes : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can rely
    // on the folder and the saved image.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ImageData grey(40, 20, 8, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The bounds are inclusive: columns and rows 2 to 10 make 9 x 9 = 81 pixels, and
                // the hole from 5 to 7 takes 3 x 3 = 9 away, which leaves 72.
                const bool ring = x >= 2 && x <= 10 && y >= 2 && y <= 10
                    && !(x >= 5 && x <= 7 && y >= 5 && y <= 7);
                // Columns 20 to 23 and rows 3 to 6, so 4 x 4 = 16 pixels, with nine light columns
                // between it and the ring.
                const bool square = x >= 20 && x <= 23 && y >= 3 && y <= 6;
                grey.row(y)[x] = ring || square ? darkParticle : lightBackground;
            }
        image = folder.filePath(u"shapes.bmp"_s);
        ASSERT_TRUE(greyPicture(grey).save(image, "BMP"));
    }

    // The JSON document of the shapes with these options.
    QJsonObject document(const QStringList& options)
    {
        const Outcome outcome = run(
            QStringList {u"--json=-"_s, u"--max-area=1000"_s} + options + QStringList {image});
        // ASSERT macros return without a value and cannot be used in a function that returns an
        // object, so a failure is only recorded here and the caller goes on.
        EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
        EXPECT_TRUE(withoutTime(outcome.out).isEmpty() || outcome.out.startsWith("{"));
        // Output that does not parse gives an empty object. Its missing keys then read as 0 in the
        // tests, and the comparisons fail without a crash.
        return QJsonDocument::fromJson(outcome.out).object();
    }
    // The report without its time line.
    QByteArray report(const QStringList& options)
    {
        return withoutTime(run(options + QStringList {u"--max-area=1000"_s, image}).out);
    }

    // GoogleTest makes a new fixture object for each test, so each one gets its own folder, which
    // is deleted with the object together with the images and outputs in it.
    QTemporaryDir folder;
    QString image;
};

// The diameter of the circle with the same area: 16 pixels give about 4.51, 72 give 9.57 and 81
// give 10.16.
double ecdOf(double area)
{
    return std::sqrt(4 * area / std::numbers::pi);
}

// What does not depend on the sizes: the count, the specified classes, the rejected ones.
QJsonObject countsOf(const QJsonObject& document)
{
    // Reduces a document to the parts that must be equal between two runs; settings and
    // distribution are left out because the option under test is meant to change them.
    return {{u"count"_s, document[u"count"_s]}, {u"classes"_s, document[u"classes"_s]},
        {u"rejected"_s, document[u"rejected"_s]}, {u"scale"_s, document[u"scale"_s]}};
}

// The ring has 72 pixels, 81 with its hole filled; the square 16 either way.
TEST_F(QelMeasureShapes, FillingHolesChangesTheSizesAndNothingElse)
{
    const QJsonObject asIs = document({});
    const QJsonObject filled = document({u"--fill-holes"_s});
    const auto number = [](const QJsonObject& d, const QString& key) {
        return d[u"distribution"_s][u"number"_s][key].toDouble();
    };
    // With two particles d10 is the smaller one, the square, and d90 the larger one, the ring. The
    // square has no hole and keeps its diameter; the ring goes from 72 to 81 pixels.
    EXPECT_NEAR(number(asIs, u"d10"_s), ecdOf(16), 1e-12);
    EXPECT_NEAR(number(filled, u"d10"_s), ecdOf(16), 1e-12);
    EXPECT_NEAR(number(asIs, u"d90"_s), ecdOf(72), 1e-12);
    EXPECT_NEAR(number(filled, u"d90"_s), ecdOf(81), 1e-12);
    EXPECT_EQ(countsOf(asIs), countsOf(filled));
    // An undefined value is not equal to false, so this also shows that the setting is written to
    // the document when the option is off.
    EXPECT_EQ(asIs[u"settings"_s][u"fill_holes"_s], false);
    EXPECT_EQ(filled[u"settings"_s][u"fill_holes"_s], true);
    // The JSON goes to a file so that the report stays on standard output, and the run really
    // computes the filled sizes while the report is compared.
    EXPECT_EQ(report({u"--fill-holes"_s, u"--json"_s, folder.filePath(u"f.json"_s)}), report({}));
}

// In the 40 x 20 window the ring (box 9 x 9) weighs 800 / (31 * 11), the square (4 x 4)
// 800 / (36 * 16): enough to move the number median from the square to the ring.
TEST_F(QelMeasureShapes, TheEdgeCorrectionWeightsTheDistributionAndNothingElse)
{
    // Both runs have --window-touch, which --edge-correction requires, so the two documents differ
    // by the correction alone.
    const QJsonObject plain = document({u"--window-touch"_s});
    const QJsonObject corrected = document({u"--window-touch"_s, u"--edge-correction"_s});
    const auto number = [](const QJsonObject& d, const QString& key) {
        return d[u"distribution"_s][u"number"_s][key].toDouble();
    };
    // The window's area over the area of positions where the box fits: 40 - 9 = 31 by 20 - 9 = 11
    // for the ring, about 2.35, and 36 by 16 for the square, about 1.39. The larger particle
    // weighs more because it touches the border more easily.
    const double ring = 800.0 / (31 * 11);
    const double square = 800.0 / (36 * 16);
    // Unweighted, the square is half of the two particles and so already reaches the median.
    // Weighted, it has 1.39 of 3.73, less than half, and the median moves to the ring.
    EXPECT_NEAR(number(plain, u"d50"_s), ecdOf(16), 1e-12);
    EXPECT_NEAR(number(corrected, u"d50"_s), ecdOf(72), 1e-12);
    EXPECT_NEAR(number(plain, u"mean"_s), (ecdOf(16) + ecdOf(72)) / 2, 1e-12);
    // The mean weighted in the same way: about 7.69 pixels against 7.04 without the correction.
    EXPECT_NEAR(number(corrected, u"mean"_s),
        (square * ecdOf(16) + ring * ecdOf(72)) / (square + ring), 1e-12);
    EXPECT_EQ(countsOf(plain), countsOf(corrected));
    EXPECT_EQ(corrected[u"settings"_s][u"edge_correction"_s], true);
    // Every particle counts once in the geometric classes, weighted or not.
    EXPECT_EQ(plain[u"distribution"_s][u"geometric_classes"_s].toArray().size(),
        corrected[u"distribution"_s][u"geometric_classes"_s].toArray().size());
    EXPECT_EQ(report({u"--window-touch"_s, u"--edge-correction"_s, u"--json"_s,
                  folder.filePath(u"e.json"_s)}),
        report({u"--window-touch"_s}));
}

// The test-pattern camera's whole 64 x 48 frame of black is one particle of 3072 pixels.
class QelMeasureCameraScale : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString camera(const std::string& calibration)
    {
        const QString path = folder.filePath(u"camera.ini"_s);
        writeFile(path,
            "[Video]\nSource=videotestsrc\nWidth=64\nHeight=48\n"s + calibration
                + "[Source]\nis-live=true\npattern=black\n");
        return path;
    }
    // The default maximum area is 300 pixels; the whole frame has 3072 and would be rejected
    // without the higher limit.
    Outcome measure(const QString& ini, const QStringList& options = {})
    {
        return run(QStringList {u"--camera"_s, ini, u"--max-area=5000"_s} + options);
    }

    QTemporaryDir folder;
};

const std::string goodSection = "[Calibration]\nMicrometresPerPixel=0.5\nMethod=measured\n";
// Wrong for the calibration (line 3 of the section) and for any INI reader (line 4).
const std::string malformedSection
    = "[Calibration]\nMicrometresPerPixel=0.5\nMethod=guessed\nno setting\n";

// No size output is asked for, so the section must not matter: a good one and a malformed one both
// give the report of a file that has none.
TEST_F(QelMeasureCameraScale, TheCameraStartsTheSameWhateverItsCalibrationSection)
{
    const Outcome without = measure(camera(""));
    ASSERT_EQ(without.status, 0) << without.err.toStdString();
    ASSERT_TRUE(withoutTime(without.out).startsWith("\r\nDetection number : 1\r\n"))
        << without.out.toStdString();
    for (const std::string& section : {goodSection, malformedSection}) {
        SCOPED_TRACE(section);
        const Outcome with = measure(camera(section));
        EXPECT_EQ(with.status, 0) << with.err.toStdString();
        EXPECT_EQ(withoutTime(with.out), withoutTime(without.out));
        // Standard error has to match as well, so the malformed section may not even cause a
        // warning here.
        EXPECT_EQ(with.err, without.err);
    }
}

TEST_F(QelMeasureCameraScale, TheFramesSizesTakeTheCamerasCalibration)
{
    const QString ini = camera(goodSection);
    // Two frames must give two documents, one per line, each with the scale from the file.
    const Outcome outcome = measure(ini, {u"--json=-"_s, u"--frames=2"_s});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    const QList<QByteArray> lines = outcome.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << outcome.out.toStdString();
    for (const QByteArray& line : lines) {
        const QJsonObject document = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(document[u"scale"_s][u"um_per_px"_s].toDouble(), 0.5);
        EXPECT_EQ(document[u"scale"_s][u"method"_s].toString(), u"measured"_s);
        EXPECT_EQ(document[u"distribution"_s][u"unit"_s].toString(), u"um"_s);
        // The frame's 3072 pixels have a diameter of about 62.54 pixels, so at 0.5 micrometres per
        // pixel about 31.27. With a single particle the median is that particle.
        EXPECT_NEAR(document[u"distribution"_s][u"number"_s][u"d50"_s].toDouble(),
            ecdOf(3072) * 0.5, 1e-12);
        EXPECT_EQ(document[u"file"_s].toString(), ini);
    }

    // As with a calibration file, --scale takes precedence over the value in the camera's
    // configuration.
    const Outcome scaled = measure(ini, {u"--json=-"_s, u"--scale=2"_s});
    ASSERT_EQ(scaled.status, 0) << scaled.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(scaled.out)[u"scale"_s][u"um_per_px"_s].toDouble(), 2);

    const QString table = folder.filePath(u"frame.csv"_s);
    const Outcome tabled = measure(ini, {u"--particles"_s, table});
    ASSERT_EQ(tabled.status, 0) << tabled.err.toStdString();
    EXPECT_TRUE(withoutTime(tabled.out).startsWith("\r\nDetection number : 1\r\n"));
    QFile csv(table);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Trimming removes the last line end, so the split gives the header and one particle. The
    // header still ends in a CR, which is why it is trimmed again before its last column is
    // checked.
    const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].trimmed().endsWith(",perimeter_um")) << rows[0].toStdString();
    // Number, area and box. The corners are inclusive, so a frame of 64 x 48 ends at column 63 and
    // row 47.
    EXPECT_TRUE(rows[1].startsWith("1,3072,0,0,63,47,")) << rows[1].toStdString();
}

// The configuration is read before and after the runs and compared byte by byte, since a status of
// 2 alone would not show that the file had not been truncated first.
TEST_F(QelMeasureCameraScale, AnOutputNeverReplacesTheCamerasConfiguration)
{
    const QString ini = camera(goodSection);
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The first two rows aim an output at the camera's own file. The last one gives both outputs
    // the same path, which is refused in the same way.
    for (const QStringList& options :
        {QStringList {u"--json"_s, ini}, QStringList {u"--particles"_s, ini},
            QStringList {
                u"--json"_s, folder.filePath(u"x"_s), u"--particles"_s, folder.filePath(u"x"_s)}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const Outcome outcome = measure(ini, options);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(QelMeasureCameraScale, AMalformedSectionIsAnErrorWhenSizesAreAskedFor)
{
    const QString ini = camera("\n"s + malformedSection);
    const Outcome outcome = measure(ini, {u"--json=-"_s});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.err.contains("\"" + ini.toUtf8() + "\", line 8: "))
        << outcome.err.toStdString();
    // Without a section the sizes are in pixels.
    const Outcome pixels = measure(camera(""), {u"--json=-"_s});
    ASSERT_EQ(pixels.status, 0) << pixels.err.toStdString();
    // isNull is true for a null in the document but false for a missing key, so "scale" must be
    // written even when there is none.
    EXPECT_TRUE(QJsonDocument::fromJson(pixels.out)[u"scale"_s].isNull());
    EXPECT_EQ(
        QJsonDocument::fromJson(pixels.out)[u"distribution"_s][u"unit"_s].toString(), u"px"_s);
}

} // namespace
} // namespace qel::test
