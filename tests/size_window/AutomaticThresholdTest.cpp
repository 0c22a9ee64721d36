// "Automatic (Otsu)" from the threshold box's menu, on the real workstation.
#include "tests/size_window/SizeWindowTesting.h"
#include "tests/support/frmMainProbe.h"

#include <QLineEdit>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

TEST(AutomaticThreshold, WritesOtsuPlusOneOfTheOriginalIntoTheBox)
{
    RealWorkstation station;
    // Dark particles (30) on a light background (220): Otsu splits at 30, the box gets 31.
    ASSERT_TRUE(chooseFromContextMenu(*station.window->ui.txtBinLevel, u"Automatic (Otsu)"_s));
    EXPECT_EQ(station.window->ui.txtBinLevel->text(), u"31"_s);

    // Execute then uses it like a typed value: the same particles are found.
    station.window->sizeWindow().open();
    station.window->cmdExecute_Click();
    ASSERT_NE(station.sizeWindow()->measurement(), nullptr);
    EXPECT_EQ(station.sizeWindow()->measurement()->context.settings.threshold, 31);
    EXPECT_EQ(station.sizeWindow()->measurement()->distribution.count, 6);
}

TEST(AutomaticThreshold, FollowsTheImage)
{
    RealWorkstation station;
    ImageData image(40, 20, 8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            image.row(y)[x] = x < 10 ? 90 : 160;
    frmMainProbe(*station.window).QelImageOrg().data() = image;
    ASSERT_TRUE(chooseFromContextMenu(*station.window->ui.txtBinLevel, u"Automatic (Otsu)"_s));
    EXPECT_EQ(station.window->ui.txtBinLevel->text(), u"91"_s);
}

} // namespace
} // namespace qel::test
