#include "app/frmMain.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(frmMainSmoke, StartsWithTheRealComponents)
{
    frmMain window(Components::standard(), Surroundings::standard());
    window.Form_Load();
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(window.rectProcessArea);
    EXPECT_TRUE(window.rectProcessArea->isWholeImage());
}

} // namespace
} // namespace qel
