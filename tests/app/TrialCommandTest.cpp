/*
 * Runs the Trial command on a workstation of recording parts and compares the whole call log, so a
 * missing, extra or reordered call fails. Three paths are covered: an 8-bit image is binarized and
 * shown, another depth brings a message and a plain copy, and a throwing call ends the command.
 * Each test gets its own bench, whose log is emptied before the command runs.
 */
#include "tests/app/ThresholdCases.h"
#include "tests/support/Recording.h"

#include <QLineEdit>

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

class TrialTest : public ::testing::Test {
protected:
    void SetUp() override { bench.loadAndClearLog(); }
    void trial() { bench.window->cmdApplyBinLevel_Click(); }
    QLineEdit& threshold() { return *bench.window->ui.txtBinLevel; }

    RecordingWorkstation bench;
};

class TrialThresholdTest : public TrialTest,
                           public ::testing::WithParamInterface<ThresholdCase> { };

TEST_P(TrialThresholdTest, BinarizesWithTheClampedThresholdAndShowsIt)
{
    // Typed as "300", the level reaches Binarize as 255 and the box then reads " 255"; "127.5"
    // goes in as 128 and keeps its text.
    threshold().setText(QString::fromUtf8(GetParam().text));
    trial();
    EXPECT_THAT(bench.log.calls,
        ElementsAreArray(Calls {"QelImageOrg.BitsPerPixel",
            "QelChangeImage1.Binarize(QelImageOrg, QelImageBin, " + std::to_string(GetParam().used)
                + ")",
            std::string("QelDisplayEx1.SetImage(QelImageBin)")}));
    EXPECT_EQ(threshold().text(), QString::fromUtf8(GetParam().shown));
    EXPECT_TRUE(bench.messages->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrialThresholdTest, ::testing::ValuesIn(typedThresholds), thresholdCaseName);

TEST_F(TrialTest, ShowsTheBinarizedImage)
{
    // Unequal sides, so that a swapped width and height would show.
    bench.imageOrg->Width(7);
    bench.imageOrg->Height(3);
    trial();
    EXPECT_EQ(bench.display->shown.bitsPerPixel(), 1);
    EXPECT_EQ(bench.display->shown.width(), 7);
    EXPECT_EQ(bench.display->shown.height(), 3);
}

TEST_F(TrialTest, OtherDepthsGetTheMessageThenTheCopy)
{
    for (const int depth : {24, 1}) {
        bench.imageOrg->BitsPerPixel(depth);
        // Both passes share the bench, so the first one's calls must go before the second is
        // compared.
        bench.log.calls.clear();
        bench.messages->messages.clear();
        trial();
        EXPECT_THAT(bench.log.calls,
            ElementsAreArray(Calls {"QelImageOrg.BitsPerPixel",
                "message(It is not a 8-bit gray image.|none|QELSample)",
                "QelImageOrg.CopyTo(QelImageBin)", "QelDisplayEx1.SetImage(QelImageBin)"}))
            << depth;
        // A copy keeps its depth: 24 stays 24, where binarizing would have given 1.
        EXPECT_EQ(bench.display->shown.bitsPerPixel(), depth);
    }
}

TEST_F(TrialTest, TouchesNeitherDrawingsNorReportNorAnalyser)
{
    bench.window->ui.txtResult->setText(u"report"_s);
    trial();
    EXPECT_TRUE(bench.log.callsStartingWith("QelDisplayEx1.ClearDrawings").empty());
    EXPECT_TRUE(bench.log.callsStartingWith("QelBlob1").empty());
    EXPECT_EQ(bench.window->ui.txtResult->text(), u"report"_s);
}

TEST_F(TrialTest, AFailingCallEndsTheCommand)
{
    bench.log.failing = {"QelChangeImage1.Binarize"};
    threshold().setText(u"300"_s);
    trial();
    EXPECT_THAT(bench.log.calls,
        ElementsAreArray(Calls {"QelImageOrg.BitsPerPixel",
            "QelChangeImage1.Binarize(QelImageOrg, QelImageBin, 255)"}));
    // The clamped text is in the box although Binarize threw, so writing it back must not depend
    // on that call succeeding.
    EXPECT_EQ(threshold().text(), u" 255"_s);
}

} // namespace
} // namespace qel::test
