// The display's picture of a large image holds the image's pixels in Qt's own row layout, a
// two-level image can be shown without a copy, and the canvas of an overlay draws without
// keeping particle marks.
#include "imaging/core/QelBlobResults.h"
#include "imaging/core/image/ImageData.h"
#include "imaging/core/image/MemoryImage.h"
#include "imaging/rendering/DisplayCanvas.h"
#include "imaging/rendering/DisplayPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace qel {
namespace {

struct LargeCase {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
};

class LargePicture : public testing::TestWithParam<LargeCase> { };

// Sizes of 8 MiB and more, widths that leave padding at the end of Qt's rows.
TEST_P(LargePicture, HoldsEveryRowOfTheImageInQtsRowLayout)
{
    const LargeCase& c = GetParam();
    ImageData image(c.width, c.height, c.bitsPerPixel, c.bitsPerPixel == 24 ? 1 : 0);
    const std::size_t rowBytes = (std::size_t(c.width) * std::size_t(c.bitsPerPixel) + 7) / 8;
    for (int y = 0; y < c.height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            image.row(y)[i] = std::uint8_t(i * 7 + std::size_t(y) * 13);
    const QImage picture = pictureOf(image);
    ASSERT_FALSE(picture.isNull());
    const QImage qtsOwn(c.width, c.height, picture.format());
    EXPECT_EQ(picture.bytesPerLine(), qtsOwn.bytesPerLine());
    for (int y = 0; y < c.height; ++y)
        ASSERT_EQ(std::memcmp(picture.constScanLine(y), image.row(y), rowBytes), 0) << "row " << y;

    // A copy that is written to leaves the picture as it was.
    QImage copy = picture;
    copy.scanLine(c.height - 1)[0] = uchar(~picture.constScanLine(c.height - 1)[0]);
    EXPECT_EQ(picture.constScanLine(c.height - 1)[0], image.row(c.height - 1)[0]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargePicture,
    testing::Values(LargeCase {"TwoLevel8197x8192", 8197, 8192, 1},
        LargeCase {"Grey4099x2200", 4099, 2200, 8}, LargeCase {"Colour2051x1400", 2051, 1400, 24}),
    [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

// A two-level image shown without a copy: the same pixels as its copy, and a write to the
// picture goes to a copy of its own, never into the image.
TEST(BorrowedPicture, ShowsTheTwoLevelImageItselfAndCopiesBeforeAWrite)
{
    for (const int width : {70, 64, 1}) {
        ImageData image(width, 9, 1, 0);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < width; ++x)
                image.setBit(x, y, (x * 5 + y * 3) % 7 < 3);
        const ImageData before = image;
        QImage picture = borrowedPictureOf(image);
        ASSERT_EQ(picture.constBits(), image.bytes()) << "shown from the image's own memory";
        EXPECT_EQ(picture, pictureOf(image)) << "width " << width;
        picture.setPixel(0, 0, picture.pixelIndex(0, 0) ^ 1);
        EXPECT_EQ(image, before) << "width " << width;
    }
}

TEST(DisplayCanvasMarks, AnOverlaysCanvasDrawsTheParticlesWithoutKeepingTheirMarks)
{
    BlobResultStore store;
    store.runs = {{1, 2, 5}, {2, 3, 4}};
    store.results = {BlobResult {}};
    store.results[0].runCount = 2;
    QelBlobResults results;
    results.assign(std::make_shared<const BlobResultStore>(store));

    DisplayCanvas display;
    DisplayCanvas overlay(DisplayCanvas::ParticleMarks::NotKept);
    for (DisplayCanvas* canvas : {&display, &overlay}) {
        canvas->setImage(MemoryImage(ImageData(8, 6, 8, 0)));
        canvas->drawParticles(results);
    }
    EXPECT_EQ(display.particles().marks().size(), 1u);
    EXPECT_TRUE(overlay.particles().marks().empty());
    EXPECT_EQ(overlay.composedImage(), display.composedImage());
}

} // namespace
} // namespace qel
