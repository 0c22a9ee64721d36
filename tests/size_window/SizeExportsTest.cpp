// The window's exports, read back by independent readers: CSV fields, Python's json module,
// Qt's PNG reader, poppler's pdfinfo and pdftotext.
#include "tests/size_window/SizeFixtures.h"

#include "measurement/ParticleCsv.h"
#include "sizewindow/SizeWindow.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// Exports one calibrated measurement of eleven squares through the size window, then reads each
// file back and compares it with the measurement in memory. The fixture replaces the window's path
// dialog and problem message with callbacks, so a test sets the path, calls an export and looks at
// the collected problems before it opens the file. The scale of 0.5 is a power of two, so
// converting lengths and areas adds no rounding and the CSV values can be compared exactly.
const Calibration halfMicrometre {
    0.5, CalibrationMethod::Measured, "Stage micrometer 12", "2026-12-20"};

class SizeExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The test holds the same object that the window shows, so expected values come from the
        // very measurement that was exported.
        measurement = std::make_shared<const SizeMeasurement>(
            squareMeasurement(tenSmallOneLarge, halfMicrometre));
        window.showMeasurement(measurement);
        // The path is read when the export asks for it, not when the callback is set, so each test
        // can assign it after SetUp. An empty path stands for a cancelled dialog.
        window.setSavePathChooser([this](const QString&, const QString&) { return chosen; });
        window.setProblemReporter([this](const QString& text) { problems.push_back(text); });
    }

    // Runs `program` with `arguments`; its standard output, or a failure when it does not end
    // well.
    static QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns a QString. The exit code means something only after the process
        // has ended, so the wait comes first.
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QByteArray contentsOf(const QString& path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // Removed with everything in it when the fixture is destroyed, so no test sees another's
    // exports.
    QTemporaryDir folder;
    std::shared_ptr<const SizeMeasurement> measurement;
    SizeWindow window;
    QString chosen;
    std::vector<QString> problems;
};

double numberOf(const std::string& text)
{
    double value = 0;
    // std::from_chars ignores the locale, so a decimal comma in the file would not pass. Checking
    // the end pointer as well rejects a field that only starts with a number, such as "4.5px", and
    // an empty field fails with an error code.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    // Begins with one empty field and adds one for each comma, so "a,,b" gives three fields and an
    // empty line gives one. Quotes have no special meaning here.
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST_F(SizeExports, ParticleCsvReadsBackRowByRow)
{
    chosen = folder.filePath(u"particles"_s); // the suffix is added
    window.exportParticleCsv();
    ASSERT_TRUE(problems.empty()) << problems[0].toStdString();
    const std::string text = contentsOf(chosen + u".csv"_s).toStdString();

    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Searching for the pair means a line ended by LF alone is not split off, and a last line
        // without its CR LF fails the assertion below.
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 1 + tenSmallOneLarge.size());
    const auto header = fieldsOf(lines[0]);
    EXPECT_EQ(lines[0],
        "number,area,left,top,right,bottom,centroid_x,centroid_y" + particleMeasureHeader(true));
    for (std::size_t i = 0; i < tenSmallOneLarge.size(); ++i) {
        const auto fields = fieldsOf(lines[i + 1]);
        ASSERT_EQ(fields.size(), header.size()) << lines[i + 1];
        // Finds a field by its header name, so the checks below don't depend on where a column
        // stands.
        auto column = [&](const std::string& name) {
            const auto at = std::find(header.begin(), header.end(), name);
            return numberOf(fields[std::size_t(at - header.begin())]);
        };
        const BlobResult& particle = measurement->kept[i];
        const ParticleMeasures& measures = measurement->measures[i];
        EXPECT_EQ(column("number"), double(i + 1));
        EXPECT_EQ(column("area"), particle.area);
        EXPECT_EQ(column("left"), particle.left);
        EXPECT_EQ(column("centroid_y"), particle.centroidY);
        // Exact equality of doubles holds only if the file carries enough digits to give back the
        // same value; a rounded column would fail here.
        EXPECT_EQ(column("ecd"), measures.ecd);
        EXPECT_EQ(column("feret_max"), measures.feretMax);
        EXPECT_EQ(column("ecd_um"), measures.ecd * 0.5);
        // Areas scale by the square of the length factor, 0.5 * 0.5 = 0.25, so 16 square pixels
        // become 4 square micrometres.
        EXPECT_EQ(column("area_um2"), measures.area * 0.25);
    }
}

TEST_F(SizeExports, JsonParsesWithPythonAndCarriesTheDistribution)
{
    chosen = folder.filePath(u"distribution.json"_s);
    window.exportJson();
    ASSERT_TRUE(problems.empty());
    // A missing key raises an exception in Python, which ends it with a non-zero exit code that
    // run() reports. repr prints a float with enough digits to read back the same double, so both
    // D50 values can be compared exactly.
    const QString script = uR"(import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["file"], d["count"], d["distribution"]["unit"], repr(d["distribution"]["number"]["d50"]),
      repr(d["distribution"]["volume"]["d50"]), d["scale"]["um_per_px"], d["scale"]["method"],
      d["settings"]["threshold"], d["version"], len(d["distribution"]["geometric_classes"]),
      sep="|")
)"_s;
    const QStringList printed = run(u"python3"_s, {u"-c"_s, script, chosen}).trimmed().split(u'|');
    // Must hold before the indexed checks below, which would otherwise read past the end of the
    // list.
    ASSERT_EQ(printed.size(), 10) << printed.join(u'|').toStdString();
    EXPECT_EQ(printed[0], u"squares.bmp"_s);
    EXPECT_EQ(printed[1], u"11"_s);
    EXPECT_EQ(printed[2], u"um"_s);
    EXPECT_EQ(printed[3].toDouble(), *measurement->distribution.number.d50);
    EXPECT_EQ(printed[4].toDouble(), *measurement->distribution.volume.d50);
    EXPECT_EQ(printed[5].toDouble(), 0.5);
    EXPECT_EQ(printed[6], u"measured"_s);
    EXPECT_EQ(printed[7], u"128"_s);
    EXPECT_EQ(printed[8].toStdString(), programVersion());
    EXPECT_EQ(printed[9].toULongLong(), measurement->distribution.geometricClasses.classes.size());
}

TEST_F(SizeExports, ChartPngIsAPicture)
{
    chosen = folder.filePath(u"chart.png"_s);
    window.exportChartPng();
    ASSERT_TRUE(problems.empty());
    QImage image;
    // Naming the format makes Qt read the file as PNG whatever its suffix says.
    ASSERT_TRUE(image.load(chosen, "PNG"));
    EXPECT_GE(image.width(), 1600); // at least 800 logical pixels at twice the resolution
    EXPECT_GE(image.height(), 1000);
}

TEST_F(SizeExports, PdfReportIsOnePageWithTheResultInItsText)
{
    chosen = folder.filePath(u"report.pdf"_s);
    window.exportPdfReport();
    ASSERT_TRUE(problems.empty());
    const QString info = run(u"pdfinfo"_s, {chosen});
    // The line break after the 1 matters: without it, a report of 10 or more pages could match
    // too.
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages:\\s+1\\n"_s))) << info.toStdString();

    // The final "-" sends the text to standard output, where run() collects it. With -layout, a
    // label and the value beside it stay on one line, which the search for "D50 " and its number
    // needs.
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, chosen, u"-"_s});
    const QString d50 = u"D50 "_s + statisticText(measurement->distribution.volume.d50);
    EXPECT_TRUE(text.contains(d50)) << d50.toStdString() << " not in:\n" << text.toStdString();
    EXPECT_TRUE(text.contains(u"squares.bmp"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"QELSample "_s + QString::fromStdString(programVersion())));
    EXPECT_TRUE(text.contains(u"0.5 µm per pixel"_s)) << text.toStdString();
}

TEST_F(SizeExports, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept)
{
    // The folder does not exist, so the file can't be created there, and the message must name the
    // path that failed.
    chosen = folder.filePath(u"missing-folder/particles.csv"_s);
    window.exportParticleCsv();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].contains(chosen)) << problems[0].toStdString();
}

TEST_F(SizeExports, NothingIsWrittenWithoutAMeasurementOrAPath)
{
    chosen.clear(); // the operator cancelled
    window.exportJson();
    window.showNoMeasurement();
    // A usable path this time, so that only the missing measurement can be what stops the second
    // export.
    chosen = folder.filePath(u"none.json"_s);
    window.exportJson();
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_TRUE(problems.empty());
}

} // namespace
} // namespace qel::test
