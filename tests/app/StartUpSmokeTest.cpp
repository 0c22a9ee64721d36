#include "app/frmMain.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace qel {
namespace {

// Start-up with every real part: the video configuration dialog appears over the visible main
// window, and closing it with its close box means working without a camera.
TEST(frmMainSmoke, StartsWithTheRealPartsAndWorksWithoutCameraAfterTheCloseBox)
{
    frmMain window(Components::standard(), Surroundings::standard());
    bool mainWindowVisibleUnderDialog = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            mainWindowVisibleUnderDialog = window.isVisible();
            dialog->close();
        }
    });
    closer.start();
    window.Form_Load();
    closer.stop();

    EXPECT_TRUE(mainWindowVisibleUnderDialog);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.strVideoConfFile.isEmpty());
    EXPECT_FALSE(window.blnVideoActive);
    EXPECT_FALSE(window.ui.cmdGrab->isEnabled());
    ASSERT_TRUE(window.rectProcessArea);
    EXPECT_TRUE(window.rectProcessArea->isWholeImage());
}

} // namespace
} // namespace qel
