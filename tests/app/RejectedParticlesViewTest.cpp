// The rejected-particle view of the main window's display: switched on from the display's menu
// after an Execute, it shows the particles Execute left out, by reason; an Execute with it on
// shows them again; the image Execute drew on (and what Save or an overlay would take) keeps
// only the specified drawings.
#include "tests/measurement/ExpectedOverlay.h"
#include "tests/support/ParticleImage.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "imaging/widgets/DisplayWidget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace qel::test {
namespace {

class RejectedParticlesViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Surroundings surroundings;
        surroundings.messages = std::make_unique<RecordingOperator>(log);
        window = std::make_unique<frmMain>(Components::standard(), std::move(surroundings));
        window->Form_Load();
        frmMainProbe(*window).QelImageOrg().data() = greyImageWith(200, 60, particles);
        display = dynamic_cast<DisplayWidget*>(&frmMainProbe(*window).QelDisplayEx1());
    }
    void TearDown() override { window.reset(); }

    void switchView()
    {
        for (QAction* action : display->contextMenu()->actions())
            if (action->text() == QStringLiteral("Rejected particles"))
                return action->trigger();
        FAIL() << "no menu entry";
    }
    // How many screen pixels show a colour.
    int pixelsOf(QRgb colour)
    {
        const QImage screen = display->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                count += screen.pixel(x, y) == colour;
        return count;
    }
    std::vector<std::string> legend() const
    {
        std::vector<std::string> lines;
        for (const QString& line : display->rejectedLegend())
            lines.push_back(line.toStdString());
        return lines;
    }

    // 4 lies below the default minimum 5 and 301 above the maximum 300.
    const std::vector<int> areas {4, 5, 19, 20, 150, 299, 300, 301};
    const std::vector<DrawnParticle> particles = particlesOnGrid(200, 24, areas);
    CallLog log;
    std::unique_ptr<frmMain> window;
    DisplayWidget* display = nullptr;
};

TEST_F(RejectedParticlesViewTest, ShowsWhatExecuteLeftOutByReason)
{
    ASSERT_NE(display, nullptr);
    window->cmdExecute_Click();
    const std::vector<DrawnParticle> kept(particles.begin() + 1, particles.begin() + 7);
    const QImage specified = expectedOverlay(200, 60, particles, {0, 0, 199, 59}, kept);
    EXPECT_EQ(pixelsOf(DisplayCanvas::belowMinimumColour), 0); // off by default

    switchView();
    EXPECT_EQ(legend(),
        (std::vector<std::string> {"below the minimum area: 1", "above the maximum area: 1",
            "touching the window's edge: 0"}));
    EXPECT_GT(pixelsOf(DisplayCanvas::aboveMaximumColour), 301);
    EXPECT_EQ(firstDifference(display->composedImage(), specified), "");

    // An Execute with the view on shows the new analysis' rejected particles.
    window->ui.txtMinSize->setText(QStringLiteral("20"));
    window->cmdExecute_Click();
    EXPECT_EQ(legend()[0], "below the minimum area: 3");

    // Clear shows the original bare; the view has nothing to show until the next Execute.
    window->cmdClear_Click();
    EXPECT_TRUE(legend().empty());
    EXPECT_EQ(pixelsOf(DisplayCanvas::aboveMaximumColour), 0);
}

} // namespace
} // namespace qel::test
