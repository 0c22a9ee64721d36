// The size window follows the commands of the main window.
#include "tests/size_window/SizeWindowTesting.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <cmath>
#include <numbers>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// The station member is built before SetUp runs, so its main window already exists when the size
// window is opened on it. With the size window open from the start, a test sees the effect of a
// command at once; shown() is null while there is no measurement.
class SizeWindowFollows : public ::testing::Test {
protected:
    void SetUp() override { station.window->sizeWindow().open(); }
    const SizeMeasurement* shown() const { return station.sizeWindow()->measurement(); }
    QString statistics() const { return station.sizeWindow()->statisticsText(); }

    RealWorkstation station;
};

TEST_F(SizeWindowFollows, AnExecuteShowsTheKeptParticlesSizes)
{
    // Opening alone measures nothing, because no execute has run yet.
    EXPECT_EQ(statistics(), u"No measurement"_s);
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    const auto kept = station.kept();
    // The loop below pairs both lists by index, so the sizes must agree first and the analyser's
    // numbering must match the grid order of kept().
    ASSERT_EQ(shown()->measures.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(shown()->measures[i].area, kept[i].area) << i;
        // The expected value is the diameter of the circle with the same area: an area of 5 gives
        // sqrt(20 / pi), about 2.523 pixels. The square root calls for a tolerance, whereas the
        // areas are compared exactly.
        EXPECT_NEAR(shown()->measures[i].ecd, std::sqrt(4 * kept[i].area / std::numbers::pi), 1e-9);
    }
    EXPECT_EQ(shown()->distribution.count, 6);
    EXPECT_EQ(shown()->context.settings.threshold, 128);
    EXPECT_EQ(shown()->context.settings.minimumArea, 5);
    EXPECT_EQ(shown()->context.classes.size(), 20u);
    EXPECT_TRUE(statistics().contains(u"Particles: 6"_s)) << statistics().toStdString();
    EXPECT_TRUE(statistics().contains(u"uncalibrated: sizes in pixels"_s));
    EXPECT_EQ(station.sizeWindow()->table()->model()->rowCount(), 6);
}

TEST_F(SizeWindowFollows, AnotherExecuteReplacesTheMeasurement)
{
    station.window->cmdExecute_Click();
    // A minimum of 100 drops 5, 19 and 20 from the six particles, so a measurement left over from
    // the first execute would still count 6.
    station.window->ui.txtMinSize->setText(u"100"_s);
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->distribution.count, 3); // 150, 299, 300
}

TEST_F(SizeWindowFollows, AnExecuteThatStopsShowsNoMeasurement)
{
    // This execute must succeed first: without a measurement to lose, the null check at the end
    // would prove nothing.
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    station.window->ui.txtDivideNum->setText(u"0"_s); // refused by the parameter check
    station.window->cmdExecute_Click();
    // The recorded message shows that the second execute really was refused.
    ASSERT_FALSE(station.messages->messages.empty());
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(statistics(), u"No measurement"_s);
    EXPECT_EQ(station.sizeWindow()->table()->model()->rowCount(), 0);
}

TEST_F(SizeWindowFollows, ClearShowsNoMeasurement)
{
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    station.window->cmdClear_Click();
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(SizeWindowFollows, LoadImageShowsNoMeasurementAndNamesTheNextOne)
{
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    const QString path = QString::fromUtf8(QEL_TESTDATA_DIR) + u"/bmpsuite/g/pal8.bmp"_s;
    // The recording dialog hands out this path without showing anything, so it must be set before
    // the click.
    station.fileLoad->result = path;
    station.window->cmdLoadImage_Click();
    EXPECT_EQ(shown(), nullptr);
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->context.imageName, path.toStdString());
}

TEST_F(SizeWindowFollows, GrabShowsNoMeasurement)
{
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    station.window->cmdGrab_Click(); // no camera: the image stays, the measurement goes
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(SizeWindowFollows, AnExecuteWhileHiddenIsShownAtTheNextOpening)
{
    // SetUp opened the window, so it is closed here before the execute. The window object outlives
    // the closing, which is why shown() can still ask it.
    station.sizeWindow()->close();
    station.window->cmdExecute_Click();
    EXPECT_EQ(shown(), nullptr); // not measured while nobody looks
    station.window->sizeWindow().open();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->distribution.count, 6);
}

} // namespace
} // namespace qel::test
