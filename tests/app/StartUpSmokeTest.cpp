#include "app/frmMain.h"
#include "tests/support/frmMainProbe.h"

#include "tests/support/ModalWindowDriver.h"

#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qel {
namespace {

// Start-up with every real part: the video configuration dialog appears over the visible main
// window, and closing it with its close box means working without a camera.
TEST(frmMainSmoke, StartsWithTheRealPartsAndWorksWithoutCameraAfterTheCloseBox)
{
    frmMain window(Components::standard(), Surroundings::standard());
    bool mainWindowVisibleUnderDialog = false;
    test::driveModalWindow<QDialog>([&] { window.Form_Load(); },
        [&](QDialog& dialog) {
            mainWindowVisibleUnderDialog = window.isVisible();
            dialog.close();
        });

    EXPECT_TRUE(mainWindowVisibleUnderDialog);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(test::frmMainProbe(window).strVideoConfFile().isEmpty());
    EXPECT_FALSE(test::frmMainProbe(window).blnVideoActive());
    EXPECT_FALSE(window.ui.cmdGrab->isEnabled());
    ASSERT_TRUE(test::frmMainProbe(window).rectProcessArea());
    EXPECT_TRUE(test::frmMainProbe(window).rectProcessArea()->isWholeImage());
}

} // namespace
} // namespace qel
