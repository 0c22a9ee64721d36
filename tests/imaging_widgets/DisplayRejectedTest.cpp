// The rejected particles on the display: off by default, in their colour by reason with a
// legend from the menu, and gone with the drawings.
#include "DisplayTestSupport.h"

#include "imaging/core/image/MemoryImage.h"
#include "imaging/widgets/DisplayWidget.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qel {
namespace {

// 40 x 30 in 400 x 300: ten view pixels per image pixel; the legend covers the upper left.
struct RejectedScene {
    ImageData image = test::greyPattern(40, 30);
    DisplayWidget display;
    std::unique_ptr<QelBlobResults> below = test::resultsOf({{{2, 2, 2}}, {{20, 5, 5}}});
    std::unique_ptr<QelBlobResults> above = test::resultsOf({{{20, 30, 34}, {21, 30, 34}}});
    std::unique_ptr<QelBlobResults> touching = test::resultsOf({{{29, 30, 33}}});

    RejectedScene()
    {
        display.Initialize();
        display.resize(400, 300);
        display.SetImage(MemoryImage(image));
        display.DrawColor(255);
        display.DrawObject(0, test::rectOf(0, 0, 39, 29));
        display.DrawColor(16711680);
        display.DrawObject(0, *test::resultsOf({{{15, 20, 22}}}));
        display.showRejectedParticles(*below, *above, *touching);
    }
    QAction* menuEntry()
    {
        for (QAction* action : display.contextMenu()->actions())
            if (action->text() == QStringLiteral("Rejected particles"))
                return action;
        return nullptr;
    }
};

TEST(DisplayRejected, OffByDefaultThenInTheirColoursByReason)
{
    RejectedScene scene;
    EXPECT_FALSE(scene.display.rejectedParticlesShown());
    EXPECT_TRUE(scene.display.rejectedLegend().isEmpty());
    const QImage before = test::rendered(scene.display);
    EXPECT_EQ(before.pixel(325, 205), test::greyAt(scene.image, 32, 20));

    QAction* entry = scene.menuEntry();
    ASSERT_NE(entry, nullptr);
    QSignalSpy asked(&scene.display, &DisplayWidget::rejectedParticlesToggled);
    entry->trigger();
    EXPECT_TRUE(scene.display.rejectedParticlesShown());
    ASSERT_EQ(asked.count(), 1);
    EXPECT_TRUE(asked.at(0).at(0).toBool());

    const QImage after = test::rendered(scene.display);
    EXPECT_EQ(after.pixel(325, 205), DisplayCanvas::aboveMaximumColour);
    EXPECT_EQ(after.pixel(315, 295), DisplayCanvas::touchingColour); // over the red outline
    EXPECT_EQ(after.pixel(55, 205), DisplayCanvas::belowMinimumColour);
    EXPECT_EQ(after.pixel(215, 155), 0xff0000ffu); // the kept particle stays blue
    const QStringList legend = scene.display.rejectedLegend();
    ASSERT_EQ(legend.size(), 3);
    EXPECT_EQ(legend[0].toStdString(), "below the minimum area: 2");
    EXPECT_EQ(legend[1].toStdString(), "above the maximum area: 1");
    EXPECT_EQ(legend[2].toStdString(), "touching the window's edge: 1");

    entry->trigger();
    EXPECT_EQ(test::rendered(scene.display).pixel(325, 205), test::greyAt(scene.image, 32, 20));
}

TEST(DisplayRejected, GoWithTheDrawings)
{
    RejectedScene scene;
    scene.display.setRejectedParticlesShown(true);
    scene.display.ClearDrawings();
    EXPECT_EQ(test::rendered(scene.display).pixel(325, 205), test::greyAt(scene.image, 32, 20));
    // Supplied to a display without drawings, they are not taken.
    scene.display.showRejectedParticles(*scene.below, *scene.above, *scene.touching);
    EXPECT_EQ(test::rendered(scene.display).pixel(325, 205), test::greyAt(scene.image, 32, 20));
    EXPECT_TRUE(scene.display.rejectedLegend().isEmpty());
}

} // namespace
} // namespace qel
