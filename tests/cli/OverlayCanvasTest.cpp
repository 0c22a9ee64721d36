// qelmeasure's windowless display keeps the display's rule: a new image drops the drawings.
#include "cli/OverlayCanvas.h"

#include "imaging/core/image/MemoryImage.h"
#include "tests/measurement/ExpectedOverlay.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

QImage greyPicture(int width, int height, std::uint8_t grey)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(grey, grey, grey));
    return picture;
}

MemoryImage greyImage(int width, int height, std::uint8_t grey)
{
    ImageData data(width, height, 8, 0);
    for (int y = 0; y < height; ++y)
        std::fill(data.row(y), data.row(y) + width, grey);
    return MemoryImage(std::move(data));
}

QelRect wholeImage()
{
    QelRect rect;
    rect.X1(-1);
    rect.Y1(-1);
    rect.X2(-1);
    rect.Y2(-1);
    return rect;
}

TEST(OverlayCanvas, SetImageDropsTheDrawingsMadeBefore)
{
    cli::OverlayCanvas canvas(true);
    canvas.Initialize();
    canvas.SetImage(greyImage(20, 10, 100));
    canvas.DrawColor(255);
    canvas.DrawObject(0, wholeImage());
    ASSERT_EQ(canvas.composedImage().pixel(0, 0) & 0xffffffu, 0xff0000u) << "drawn in red";

    canvas.SetImage(greyImage(30, 12, 50));
    EXPECT_EQ(firstDifference(canvas.composedImage(), greyPicture(30, 12, 50)), "");
}

} // namespace
} // namespace qel::test
