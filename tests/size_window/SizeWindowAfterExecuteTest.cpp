// The size window opened after an Execute shows that Execute, from the analyser's own results.
#include "tests/size_window/SizeWindowTesting.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <functional>
#include <string>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// A collection that notes the store it held when the run lets it go.
class NotingResults final : public QelBlobResults {
public:
    // Keeps a reference to the caller's pointer, which must outlive this object because the
    // destructor writes to it.
    explicit NotingResults(const BlobResultStore*& held)
        : m_held(held)
    {
    }
    // The base class is still whole while this body runs, so store() can be called. Only the raw
    // address is noted; it does not keep the store alive.
    ~NotingResults() override { m_held = store().get(); }

private:
    const BlobResultStore*& m_held;
};

class SizeWindowAfterExecute : public ::testing::Test {
protected:
    // Needs the size window to exist already, since it goes through the station's pointer to it,
    // which is null until the first opening.
    const SizeMeasurement* shown() const { return station.sizeWindow()->measurement(); }
    // Opens the window with Ctrl+D while a text box has the focus, so the shortcut must work from
    // there too. The main window has to be active before the focus is set and the key sent. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void openByKey()
    {
        QApplication::setActiveWindow(station.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(station.window.get()));
        station.window->ui.txtBinLevel->setFocus();
        QTest::keyClick(station.window->ui.txtBinLevel, Qt::Key_D, Qt::ControlModifier);
        ASSERT_NE(station.sizeWindow(), nullptr);
    }

    RealWorkstation station;
};

TEST_F(SizeWindowAfterExecute, OpeningAfterAnExecuteShowsIt)
{
    station.window->cmdExecute_Click();
    EXPECT_EQ(station.sizeWindow(), nullptr); // nothing is made while nobody looks
    openByKey();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->distribution.count, 6);
    EXPECT_EQ(shown()->measures.size(), 6u);
    EXPECT_EQ(shown()->context.classes.size(), 20u);
    ASSERT_TRUE(shown()->context.greyLevels.has_value());
    EXPECT_EQ(station.sizeWindow()->table()->model()->rowCount(), 6);
}

TEST_F(SizeWindowAfterExecute, OpeningAfterTheSecondOfTwoExecutesShowsTheSecond)
{
    station.window->cmdExecute_Click();
    // Raising the minimum area from 5 to 100 cuts the six kept particles to three, so a window
    // still showing the first Execute would be noticed by its count.
    station.window->ui.txtMinSize->setText(u"100"_s);
    station.window->cmdExecute_Click();
    openByKey();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->distribution.count, 3); // 150, 299, 300
}

TEST(SizeWindowKeptParticles, AreTheAnalysersStoreNotACopy)
{
    // Declared before the station so that it is still there if a collection is destroyed along
    // with the station.
    const BlobResultStore* held = nullptr;
    Components components = Components::standard();
    components.newBlobResults = [&held] { return std::make_unique<NotingResults>(held); };
    RealWorkstation station(std::move(components));
    station.window->cmdExecute_Click();
    // Set only by the destructor of NotingResults, so this shows that the run has already let its
    // collection go before the window is opened.
    ASSERT_NE(held, nullptr);
    station.window->sizeWindow().open();
    ASSERT_NE(station.sizeWindow()->measurement(), nullptr);
    // Equal addresses mean that the measurement shares ownership of the analyser's store, which
    // therefore outlived the collection. A copy would have an address of its own.
    EXPECT_EQ(station.sizeWindow()->measurement()->kept.store.get(), held);
}

// What comes between the Execute and the opening, and drops its particles.
struct DroppingCommand {
    const char* name;
    std::function<void(RealWorkstation&)> run;
};

class SizeWindowAfterADroppingCommand : public ::testing::TestWithParam<DroppingCommand> { };

TEST_P(SizeWindowAfterADroppingCommand, ShowsNoMeasurement)
{
    RealWorkstation station;
    station.window->cmdExecute_Click();
    // Runs between the Execute and the first opening, so the window has to learn from the main
    // window's state that the particles are gone.
    GetParam().run(station);
    station.window->sizeWindow().open();
    EXPECT_EQ(station.sizeWindow()->measurement(), nullptr);
    EXPECT_EQ(station.sizeWindow()->statisticsText(), u"No measurement"_s);
}

INSTANTIATE_TEST_SUITE_P(Commands, SizeWindowAfterADroppingCommand,
    ::testing::Values(
        DroppingCommand {"Clear", [](RealWorkstation& s) { s.window->cmdClear_Click(); }},
        DroppingCommand {"LoadImage",
            [](RealWorkstation& s) {
                s.fileLoad->result
                    = QString::fromUtf8(QEL_TESTDATA_DIR) + u"/bmpsuite/g/pal8.bmp"_s;
                s.window->cmdLoadImage_Click();
            }},
        DroppingCommand {"Grab", [](RealWorkstation& s) { s.window->cmdGrab_Click(); }},
        DroppingCommand {"StoppedExecute",
            [](RealWorkstation& s) {
                // The Execute before this one succeeded, so a refused run must also drop the
                // earlier result instead of leaving it to be shown.
                s.window->ui.txtDivideNum->setText(u"0"_s); // refused by the parameter check
                s.window->cmdExecute_Click();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SizeWindowRejections, AreTheAnalysersCountsInTheDocumentAndTheStatistics)
{
    RealWorkstation station; // areas 4 and 301 fall outside 5 to 300
    // Opened before the Execute, unlike in the tests above, so the measurement has to reach a
    // window that is already showing.
    station.window->sizeWindow().open();
    station.window->cmdExecute_Click();
    const SizeMeasurement* shown = station.sizeWindow()->measurement();
    ASSERT_NE(shown, nullptr);
    const MeasurementDocument document = measurementDocumentOf(*shown);
    // The area of 4 is under the minimum of 5 and 301 is over the maximum of 300, one particle
    // each. The same counts are then looked for in the window's text.
    EXPECT_EQ(document.rejected.belowMinimum, 1);
    EXPECT_EQ(document.rejected.aboveMaximum, 1);
    EXPECT_EQ(document.rejected.touching, 0);
    const QString statistics = station.sizeWindow()->statisticsText();
    EXPECT_TRUE(statistics.contains(
        u"Rejected: 1 below the minimum area, 1 above the maximum area, 0 touching the window's edge"_s))
        << statistics.toStdString();
}

} // namespace
} // namespace qel::test
