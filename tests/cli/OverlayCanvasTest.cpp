// qelmeasure's windowless display keeps the display's rule: a new image drops the drawings.
#include "cli/OverlayCanvas.h"

#include "imaging/core/image/MemoryImage.h"
#include "imaging/rendering/DisplayDrawings.h"
#include "imaging/rendering/DisplayPicture.h"
#include "imaging/rendering/DisplayView.h"
#include "tests/measurement/ExpectedOverlay.h"

#include <gtest/gtest.h>

#include <memory>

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

QelRect rectOf(double x1, double y1, double x2, double y2)
{
    QelRect rect;
    rect.X1(x1);
    rect.Y1(y1);
    rect.X2(x2);
    rect.Y2(y2);
    return rect;
}

// A two-level picture is composed with a palette: the pixels are those the display composes,
// drawings cut at the picture's edges and later drawings over earlier ones included.
TEST(OverlayCanvas, TwoLevelPictureComposedWithAPaletteAsTheDisplayComposesIt)
{
    ImageData twoLevel(70, 9, 1, 0);
    for (int x = 0; x < 70; x += 3)
        twoLevel.setBit(x, x % 9, true);
    BlobResultStore store;
    store.runs = {{2, 5, 20}, {3, 0, 69}, {8, 60, 69}};
    store.results = {BlobResult {}};
    store.results[0].runCount = 3;
    QelBlobResults results;
    results.assign(std::make_shared<const BlobResultStore>(store));

    // Borrowed, the picture is the image's own memory: the image lives through the test.
    const MemoryImage shown(twoLevel);
    for (const auto twoLevelPicture : {cli::OverlayCanvas::TwoLevelPicture::Copied,
             cli::OverlayCanvas::TwoLevelPicture::Borrowed}) {
        SCOPED_TRACE(
            twoLevelPicture == cli::OverlayCanvas::TwoLevelPicture::Copied ? "copied" : "borrowed");
        cli::OverlayCanvas canvas(true, twoLevelPicture);
        canvas.Initialize();
        canvas.SetImage(shown);
        DisplayDrawings drawings;
        for (const QelRect& area : {rectOf(-5, 1, 40, 30), rectOf(10, 0, 12, 8)}) {
            canvas.DrawColor(255);
            canvas.DrawObject(0, area);
            drawings.addOutline(pixelWindowOf(area, 70, 9), qRgb(255, 0, 0));
        }
        canvas.DrawColor(16711680);
        canvas.DrawObject(0, results);
        drawings.addParticles(results, qRgb(0, 0, 255));

        const QImage composed = canvas.composedImage();
        EXPECT_EQ(composed.format(), QImage::Format_Indexed8);
        const QImage expected = composeAtImageResolution(pictureOf(twoLevel), drawings);
        EXPECT_EQ(firstDifference(composed.convertToFormat(QImage::Format_RGB32), expected), "");

        // The same composition made row by row into a PNG (70 columns: a part byte of the 1-bit
        // rows at the end).
        const auto png = canvas.composedPaletteImagePng();
        ASSERT_TRUE(png);
        const QImage decoded = QImage::fromData(
            reinterpret_cast<const uchar*>(png->data()), qsizetype(png->size()), "PNG");
        EXPECT_EQ(firstDifference(decoded.convertToFormat(QImage::Format_RGB32), expected), "");
    }
}

} // namespace
} // namespace qel::test
