/*
 * Runs the window's Execute and Clear commands against recording components, then checks the calls
 * in the shared log and the text left in the result box. An Execute test starts from a loaded
 * window with an empty log, alters a control, a component's answer or the list of failing calls,
 * runs the command and compares. The expected logs of full runs derive from one list for the
 * default settings, so a change in call order belongs there. An Execute run either writes a new
 * report or stops with a message and keeps the earlier one.
 */
#include "tests/app/ThresholdCases.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;
using namespace Qt::StringLiterals;

// Messages land in the same log as the component calls, written as message(prompt|icon|title), so
// one comparison covers both the wording and its place in the order.
const std::string divisionsMessage
    = "message(Number of division should specify two or more numerical values.|exclamation|Error)";
const std::string minimumMessage
    = "message(The minimum area should set up one or more numerical values.|exclamation|Error)";
const std::string orderMessage
    = "message(Please set up to become the minimum area < maximum area.|exclamation|Error)";
// Unlike the other messages, this one carries no icon and has its own title.
const std::string imageMessage
    = "message(Image BPP=1 / other than eight were inputted.|none|Input image error)";

// The calls of a run with the defaults, from the start up to the analyser's error code.
const std::vector<std::string> callsUpToTheErrorCode {
    "QelDisplayEx1.ClearDrawings()",
    "QelBlob1.MinArea=5",
    "QelBlob1.MaxArea=300",
    "QelBlob1.ObjectColor=0",
    "QelBlob1.Arrange=0",
    "QelBlob1.WindowTouch=0",
    "QelImageOrg.BitsPerPixel",
    "QelChangeImage1.Binarize(QelImageOrg, QelImageBin, 128)",
    "QelDisplayEx1.SetImage(QelImageBin)",
    "QelBlob1.SetWindow(rect -1 -1 -1 -1)",
    "QelDisplayEx1.DrawColor=255",
    "QelDisplayEx1.DrawObject(0, rect -1 -1 -1 -1)",
    "QelPerformanceCounter1.Start()",
    "QelBlob1.Execute(QelImageBin)",
    "QelPerformanceCounter1.GetTime()",
    "QelBlob1.GetLastError()",
};

// Extends a copy of the shared list with the calls that follow when no error is reported. Colour
// 255 outlines the area in red; 16711680 is 0xFF0000 with red in the low byte, so the particles
// are blue.
std::vector<std::string> successCalls()
{
    auto calls = callsUpToTheErrorCode;
    calls.insert(calls.end(),
        {"QelDisplayEx1.DrawColor=16711680", "QelBlobResults.new", "QelBlob1.GetResults(0)",
            "QelDisplayEx1.DrawObject(0, results)", "QelBlobResults.release"});
    return calls;
}

// Gives the log of a run that stops early: the first count calls, then the message. A count of 7
// ends with the depth query, 16 keeps the whole shared list. A larger count would make resize pad
// the list with empty strings.
std::vector<std::string> withLast(
    std::vector<std::string> calls, std::size_t count, const std::string& last)
{
    calls.resize(count);
    calls.push_back(last);
    return calls;
}

// The report with the defaults, for the class counts given.
QString defaultsReport(const QString& time, int detections, std::vector<int> counts)
{
    // The 21 edges of 20 classes between 5 and 300, each 14.75 wide, rounded with halves going to
    // the even neighbour: 5 + 2 * 14.75 = 34.5 gives 34, but 5 + 6 * 14.75 = 93.5 gives 94.
    const int boundaries[] = {5, 20, 34, 49, 64, 79, 94, 108, 123, 138, 152, 167, 182, 197, 212,
        226, 241, 256, 270, 285, 300};
    QString text = u"Time : "_s + time + u"\r\nDetection number : "_s + QString::number(detections)
        + u"\r\n\r\nArea range           Number\r\n"_s;
    // Callers may stop at the last class that holds something; the rest become 0. {1, 0, 1} means
    // one area in 5 - 20 and one in 34 - 49.
    counts.resize(20, 0);
    // Neighbouring classes share an edge in print, but an area equal to it belongs to the upper
    // class: 20 counts in 20 - 34.
    for (int k = 0; k < 20; ++k)
        text += QStringLiteral("%1 - %2 : %3\r\n")
                    .arg(boundaries[k], 6)
                    .arg(boundaries[k + 1], 6)
                    .arg(counts[std::size_t(k)], 4);
    return text;
}

class ExecuteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.loadAndClearLog();
        // A marker text: a run that stops has to leave it and a finished run has to replace it,
        // which an empty box could not show.
        window().ui.txtResult->setText(QStringLiteral("previous report"));
    }
    frmMain& window() { return *bench.window; }
    void execute() { window().cmdExecute_Click(); }
    QString report() { return window().ui.txtResult->text(); }

    RecordingWorkstation bench;
};

// 5 and 19 fall in 5 - 20, 20 opens the next class, 150 falls in 138 - 152 and 299 in 285 - 300.
// The classes add up to 5 while the detection number is 7, since that number comes from the
// analyser and not from the classes.
TEST_F(ExecuteTest, SuccessCallsInOrderAndReports)
{
    // 4 and 301 would not pass a real analyser's filter; they show that the classes do not
    // rely on it. 300, the maximum, belongs to no class.
    bench.blob->areas = {5, 19, 20, 299, 300, 4, 150};
    execute();
    EXPECT_THAT(bench.log.calls, ElementsAreArray(successCalls()));
    EXPECT_TRUE(bench.messages->messages.empty());
    // The counter reports 12.345 ms, stored as 12.34500...01.
    EXPECT_EQ(report(),
        defaultsReport(
            u"12.35ms"_s, 7, {2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

// The second run has to count from zero and take a fresh collection. One new and one release in
// each run make the four entries.
TEST_F(ExecuteTest, TwoRunsDoNotAddUp)
{
    bench.blob->areas = {5, 6, 7};
    execute();
    execute();
    EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 3, {3}));
    EXPECT_EQ(bench.log.callsStartingWith("QelBlobResults.").size(), 4u);
}

// Each setting is moved off its value in the default log, so one that was not passed on would
// show: colour and window touch go from 0 to 1, the arrangement from 0 to 5.
TEST_F(ExecuteTest, SettingsFromTheControls)
{
    window().ui.cboColor->setCurrentIndex(1); // WHITE
    window().ui.optArrange[5]->setChecked(true);
    window().ui.chkWndTouch->setChecked(true);
    test::frmMainProbe(window()).rectProcessArea()->X1(1);
    test::frmMainProbe(window()).rectProcessArea()->Y1(2);
    test::frmMainProbe(window()).rectProcessArea()->X2(30);
    test::frmMainProbe(window()).rectProcessArea()->Y2(40);
    execute();
    EXPECT_THAT(bench.log.callsStartingWith("QelBlob1.ObjectColor"),
        ElementsAreArray(Calls {"QelBlob1.ObjectColor=1"}));
    EXPECT_THAT(bench.log.callsStartingWith("QelBlob1.Arrange"),
        ElementsAreArray(Calls {"QelBlob1.Arrange=5"}));
    EXPECT_THAT(bench.log.callsStartingWith("QelBlob1.WindowTouch"),
        ElementsAreArray(Calls {"QelBlob1.WindowTouch=1"}));
    EXPECT_THAT(bench.log.callsStartingWith("QelBlob1.SetWindow"),
        ElementsAreArray(Calls {"QelBlob1.SetWindow(rect 1 2 30 40)"}));
    // The stored area serves twice, as the analyser's window and as the outline on the display.
    EXPECT_THAT(bench.log.callsStartingWith("QelDisplayEx1.DrawObject(0, rect"),
        ElementsAreArray(Calls {"QelDisplayEx1.DrawObject(0, rect 1 2 30 40)"}));
}

// A partly checked box gives 0, like an unchecked one. A colour text without an exact match gives
// 1, the same value as WHITE.
TEST_F(ExecuteTest, GreyedWindowTouchAndOtherColourTexts)
{
    window().ui.chkWndTouch->setTristate(true);
    window().ui.chkWndTouch->setCheckState(Qt::PartiallyChecked);
    // A combo box ignores setEditText until it is editable, so this order matters.
    window().ui.cboColor->setEditable(true);
    window().ui.cboColor->setEditText(QStringLiteral("black")); // letter case counts
    execute();
    EXPECT_THAT(bench.log.callsStartingWith("QelBlob1.WindowTouch"),
        ElementsAreArray(Calls {"QelBlob1.WindowTouch=0"}));
    EXPECT_THAT(bench.log.callsStartingWith("QelBlob1.ObjectColor"),
        ElementsAreArray(Calls {"QelBlob1.ObjectColor=1"}));
}

// One rejected set of entries: the three texts as typed and the log entry expected for them.
struct StopCase {
    const char* name;
    const char* divisions;
    const char* minimum;
    const char* maximum;
    std::string message;
    // GoogleTest finds this through the argument's type and prints the row's name in a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const StopCase& row, std::ostream* os) { *os << row.name; }
};

class ExecuteParameterTest : public ExecuteTest, public ::testing::WithParamInterface<StopCase> { };

// The entries are checked after the drawings are cleared but before a setting reaches the
// analyser, so the log holds just two entries.
TEST_P(ExecuteParameterTest, StopsWithItsMessageAndKeepsTheReport)
{
    const auto& row = GetParam();
    window().ui.txtDivideNum->setText(QString::fromUtf8(row.divisions));
    window().ui.txtMinSize->setText(QString::fromUtf8(row.minimum));
    window().ui.txtMaxSize->setText(QString::fromUtf8(row.maximum));
    execute();
    EXPECT_THAT(bench.log.calls,
        ElementsAreArray(Calls {std::string("QelDisplayEx1.ClearDrawings()"), row.message}));
    EXPECT_EQ(report(), u"previous report"_s);
}

// Each row spoils one entry and leaves the others at usable values. Text that is no number, or one
// too large for 32 bits such as 99999999999, acts like a value that is too small: as a minimum it
// brings the minimum message, not the order message, and as a maximum it fails to exceed 5.
INSTANTIATE_TEST_SUITE_P(Cases, ExecuteParameterTest,
    ::testing::Values(StopCase {"OneDivision", "1", "5", "300", divisionsMessage},
        StopCase {"EmptyDivisions", "", "5", "300", divisionsMessage},
        StopCase {"NoNumber", "many", "5", "300", divisionsMessage},
        StopCase {"DivisionsTooLarge", "99999999999", "5", "300", divisionsMessage},
        StopCase {"MinimumZero", "20", "0", "300", minimumMessage},
        StopCase {"MinimumTooLarge", "20", "99999999999", "300", minimumMessage},
        StopCase {"MinimumIsMaximum", "20", "300", "300", orderMessage},
        StopCase {"MaximumTooLarge", "20", "5", "99999999999", orderMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecuteTest, ImageNeitherEightNorOneBitStops)
{
    bench.imageOrg->BitsPerPixel(24);
    // Cleared after the depth is set, so that the comparison starts with the run itself.
    bench.log.calls.clear();
    execute();
    // The depth query is the seventh and last call before the message, so no binary image has been
    // made or shown yet.
    EXPECT_THAT(
        bench.log.calls, ElementsAreArray(withLast(callsUpToTheErrorCode, 7, imageMessage)));
    EXPECT_EQ(report(), u"previous report"_s);
}

TEST_F(ExecuteTest, TwoLevelImageIsCopiedNotBinarized)
{
    bench.imageOrg->BitsPerPixel(1);
    bench.log.calls.clear();
    execute();
    auto expected = successCalls();
    // Entry 7 is the Binarize call. It alone differs for a one-bit image; the steps after it work
    // on QelImageBin either way.
    expected[7] = "QelImageOrg.CopyTo(QelImageBin)";
    EXPECT_THAT(bench.log.calls, ElementsAreArray(expected));
}

// The code is looked at after the analysis and the timing, so all 16 calls remain. No collection
// has been created at that point, hence no release in the log.
TEST_F(ExecuteTest, AnalyserErrorStopsWithItsCode)
{
    bench.blob->errorCode = -3;
    execute();
    EXPECT_THAT(bench.log.calls,
        ElementsAreArray(
            withLast(callsUpToTheErrorCode, 16, "message(Error:-3|exclamation|Error)")));
    EXPECT_EQ(report(), u"previous report"_s);
}

class ExecuteThresholdTest : public ExecuteTest,
                             public ::testing::WithParamInterface<ThresholdCase> { };

// The number used and the text shown are separate fields of the case, because the box receives a
// formatted text rather than the bare number.
TEST_P(ExecuteThresholdTest, ClampsAndWritesBack)
{
    window().ui.txtBinLevel->setText(QString::fromUtf8(GetParam().text));
    execute();
    EXPECT_THAT(bench.log.callsStartingWith("QelChangeImage1.Binarize"),
        ElementsAreArray(Calls {"QelChangeImage1.Binarize(QelImageOrg, QelImageBin, "
            + std::to_string(GetParam().used) + ")"}));
    EXPECT_EQ(window().ui.txtBinLevel->text(), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteThresholdTest, ::testing::ValuesIn(typedThresholds), thresholdCaseName);

TEST_F(ExecuteTest, ThresholdIsClampedBeforeTheImageCheckStops)
{
    bench.imageOrg->BitsPerPixel(24);
    window().ui.txtBinLevel->setText(QStringLiteral("300"));
    execute();
    // 300 is clamped to 255 and written back with a leading space, although the run then stops at
    // the depth check.
    EXPECT_EQ(window().ui.txtBinLevel->text(), u" 255"_s);
    EXPECT_EQ(bench.log.calls.back(), imageMessage);
}

// The detection number is what Execute returns, so a failing call leaves 0. The results are
// fetched all the same, and 5 and 20 still reach their classes.
TEST_F(ExecuteTest, FailingExecuteLeavesTheCountAtZero)
{
    bench.blob->areas = {5, 20};
    bench.log.failing = {"QelBlob1.Execute"};
    execute();
    EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 0, {1, 1}));

    bench.blob->errorCode = -7; // the code still decides
    execute();
    EXPECT_EQ(bench.log.calls.back(), "message(Error:-7|exclamation|Error)");
}

// An error code stops the run only if it can be read. Here the query itself fails, so the -3 goes
// unseen.
TEST_F(ExecuteTest, FailingGetLastErrorRunsOnAsASuccess)
{
    bench.blob->areas = {5};
    bench.blob->errorCode = -3;
    bench.log.failing = {"QelBlob1.GetLastError"};
    execute();
    EXPECT_TRUE(bench.messages->messages.empty());
    EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 1, {1}));
}

TEST_F(ExecuteTest, FailingGetTimeGivesZero)
{
    bench.log.failing = {"QelPerformanceCounter1.GetTime"};
    execute();
    EXPECT_EQ(report(), defaultsReport(u"0.00ms"_s, 0, {}));
}

// Items count from 0: 1 and 3 are the areas 20 and 49, which leaves 5 and 34 for the first and
// third class. The detection number stays 4 because it does not depend on reading the items.
TEST_F(ExecuteTest, UnreadableResultsAreCountedInNoClass)
{
    bench.blob->areas = {5, 20, 34, 49};
    bench.failingResultItems = {1, 3};
    execute();
    EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 4, {1, 0, 1}));

    // Without a readable item count no area is classed, yet the collection is still released as
    // the last step.
    bench.resultsCountFails = true;
    execute();
    EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 4, {}));
    EXPECT_EQ(bench.log.calls.back(), "QelBlobResults.release");
}

// Each component call of a successful run may fail on its own: the run goes on to its report,
// and the collection is released.
TEST_F(ExecuteTest, EveryFailingCallIsSkipped)
{
    bench.blob->areas = {5, 20};
    // An entry with a value picks one of several writes, such as DrawColor=255 against
    // DrawColor=16711680. Execute, GetTime and GetResults are absent because their failure changes
    // the report; they have tests of their own.
    for (const std::string call : {"QelDisplayEx1.ClearDrawings", "QelBlob1.MinArea=5",
             "QelBlob1.MaxArea=300", "QelBlob1.ObjectColor=0", "QelBlob1.Arrange=0",
             "QelBlob1.WindowTouch=0", "QelChangeImage1.Binarize", "QelDisplayEx1.SetImage",
             "QelBlob1.SetWindow", "QelDisplayEx1.DrawColor=255", "QelDisplayEx1.DrawObject",
             "QelPerformanceCounter1.Start", "QelDisplayEx1.DrawColor=16711680"}) {
        bench.log.calls.clear();
        bench.log.failing = {call};
        // Without the marker, the report of the previous pass would satisfy the check below.
        window().ui.txtResult->setText(QStringLiteral("previous report"));
        execute();
        // A failing call is still logged, so the expected list is that of a successful run.
        EXPECT_THAT(bench.log.calls, ElementsAreArray(successCalls())) << call;
        EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 2, {1, 1})) << call;
    }
}

TEST_F(ExecuteTest, FailingGetResultsLeavesAnEmptyCollection)
{
    bench.blob->areas = {5, 20};
    bench.log.failing = {"QelBlob1.GetResults"};
    execute();
    EXPECT_THAT(bench.log.calls, ElementsAreArray(successCalls()));
    EXPECT_EQ(report(), defaultsReport(u"12.35ms"_s, 2, {}));
}

// A depth that cannot be read: the binarization is the step that comes next.
TEST_F(ExecuteTest, UnreadableDepthBinarizes)
{
    bench.log.failing = {"QelImageOrg.BitsPerPixel"};
    execute();
    EXPECT_THAT(bench.log.calls, ElementsAreArray(successCalls()));
}

// The first inner edge is 1 + 1999999999 / 4 = 500000000.75, shown as 500000001. For the next,
// range times index is 3999999998, beyond the 32-bit limit of 2147483647, and the edges from there
// on are expected as 0. No area is at least 500000001 and below 0, so 600000000 is detected but
// counted in no class.
TEST_F(ExecuteTest, OverflowingBoundariesStayZero)
{
    window().ui.txtDivideNum->setText(QStringLiteral("4"));
    window().ui.txtMinSize->setText(QStringLiteral("1"));
    window().ui.txtMaxSize->setText(QStringLiteral("2000000000"));
    bench.blob->areas = {1, 600000000};
    execute();
    EXPECT_EQ(report(),
        u"Time : 12.35ms\r\nDetection number : 2\r\n\r\n"
        "Area range           Number\r\n"
        "     1 - 500000001 :    1\r\n"
        "500000001 -      0 :    0\r\n"
        "     0 -      0 :    0\r\n"
        "     0 -      0 :    0\r\n"_s);
}

TEST_F(ExecuteTest, TimeInTheLocaleOfTheUser)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    bench.counter->elapsed = 12.34;
    execute();
    // The default locale holds for the whole process, so it is put back before the check and later
    // tests see their usual decimal sign.
    QLocale::setDefault(before);
    EXPECT_TRUE(report().startsWith(u"Time : 12,34ms\r\n"_s)) << report().toStdString();
}

TEST(ClearTest, ShowsTheOriginalWithoutDrawingsAndEmptiesTheReport)
{
    RecordingWorkstation bench;
    bench.loadAndClearLog();
    bench.window->cmdExecute_Click();
    bench.log.calls.clear();
    bench.window->cmdClear_Click();
    EXPECT_THAT(bench.log.calls,
        ElementsAreArray(
            Calls {"QelDisplayEx1.SetImage(QelImageOrg)", "QelDisplayEx1.ClearDrawings()"}));
    EXPECT_EQ(bench.window->ui.txtResult->text(), QString());
}

// Unlike Execute, Clear ends at its first failing call: ClearDrawings is not reached and the
// report stays.
TEST(ClearTest, AFailingCallEndsIt)
{
    RecordingWorkstation bench;
    bench.loadAndClearLog();
    bench.window->ui.txtResult->setText(QStringLiteral("report"));
    bench.log.failing = {"QelDisplayEx1.SetImage"};
    bench.window->cmdClear_Click();
    EXPECT_THAT(bench.log.calls, ElementsAreArray(Calls {"QelDisplayEx1.SetImage(QelImageOrg)"}));
    EXPECT_EQ(bench.window->ui.txtResult->text(), u"report"_s);
}

} // namespace
} // namespace qel::test
