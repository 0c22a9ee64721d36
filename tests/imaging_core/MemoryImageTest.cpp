/*
 * Checks the image whose width, height, depth and colour type are set one at a time, and the
 * conversion of a rectangle to whole pixels. Each setter must leave the pixel buffer fitting the
 * current format, so callers may change the properties step by step. A refused value must leave
 * the image as it was. The window tests use corners that belong to the window, so a 100 x 50 image
 * ends at 99, 49.
 */
#include "imaging/core/image/MemoryImage.h"
#include "imaging/core/QelRect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace qel {
namespace {

// Also true for an image without bytes, so the byte count has to be checked separately.
bool allBlack(const ImageData& data)
{
    return std::all_of(
        data.bytes(), data.bytes() + data.byteCount(), [](auto b) { return b == 0; });
}

TEST(MemoryImage, StartsAs512By480GreyAllBlack)
{
    MemoryImage image;
    EXPECT_EQ(image.Width(), 512);
    EXPECT_EQ(image.Height(), 480);
    EXPECT_EQ(image.BitsPerPixel(), 8);
    EXPECT_EQ(image.ColorType(), 0);
    EXPECT_EQ(image.data().byteCount(), 512u * 480u);
    EXPECT_TRUE(allBlack(image.data()));
}

// Whatever the image held, 8, 0, 512, 480 leaves an 8-bit grey 512 x 480 image, and every
// state on the way is consistent.
TEST(MemoryImage, GreyResetSequenceFromEveryFormat)
{
    for (int bits : {1, 8, 24, 32}) {
        for (int colorType : {0, 1, 2}) {
            MemoryImage image(ImageData(37, 5, bits, colorType));
            image.BitsPerPixel(8);
            // Only the depth has changed so far: the height is still 5, and the buffer must
            // already match the new stride.
            EXPECT_EQ(image.data().byteCount(), image.data().stride() * 5);
            image.ColorType(0);
            image.Width(512);
            EXPECT_EQ(image.data().byteCount(), 512u * 5u);
            image.Height(480);
            EXPECT_TRUE(image.data().isGrey8());
            EXPECT_EQ(image.Width(), 512);
            EXPECT_EQ(image.Height(), 480);
            EXPECT_EQ(image.data().byteCount(), 512u * 480u);
        }
    }
}

TEST(MemoryImage, TwoLevelRowsArePackedIntoWholeWords)
{
    MemoryImage image;
    image.BitsPerPixel(1);
    // 512 pixels at one bit each take 64 bytes. 65 pixels need 9 bytes, which round up to two
    // 8-byte words, 16 bytes.
    EXPECT_EQ(image.data().stride(), 64u);
    image.Width(65);
    EXPECT_EQ(image.data().stride(), 16u);
    image.data().setBit(64, 3, true);
    EXPECT_TRUE(image.data().bit(64, 3));
    // Pixel 64 is the first one in byte 64 / 8 = 8 and sits in its lowest bit, hence the value 1.
    EXPECT_EQ(image.data().row(3)[8], 1);
}

TEST(MemoryImage, RefusedWritesChangeNothing)
{
    MemoryImage image;
    EXPECT_THROW(image.BitsPerPixel(7), std::invalid_argument);
    EXPECT_THROW(image.Width(-1), std::invalid_argument);
    EXPECT_THROW(image.Height(ImageData::maxSide + 1), std::invalid_argument);
    EXPECT_EQ(image.Width(), 512);
    EXPECT_EQ(image.Height(), 480);
    EXPECT_EQ(image.BitsPerPixel(), 8);
}

TEST(MemoryImage, CopyToCopiesEverythingAndKeepsTheSource)
{
    MemoryImage source(ImageData(3, 2, 8, 2));
    source.data().palette().push_back({1, 2, 3});
    source.data().row(1)[2] = 200;
    MemoryImage target;
    source.CopyTo(target);
    EXPECT_EQ(target.data(), source.data());
    // The copy has its own pixels: writing 5 here must not reach the source, which keeps 200.
    target.data().row(1)[2] = 5;
    EXPECT_EQ(source.data().row(1)[2], 200);
    // Copying an image onto itself must not lose its contents.
    source.CopyTo(source);
    EXPECT_EQ(source.data().row(1)[2], 200);
}

QelRect rect(double x1, double y1, double x2, double y2)
{
    QelRect r;
    r.X1(x1);
    r.Y1(y1);
    r.X2(x2);
    r.Y2(y2);
    return r;
}

TEST(PixelWindow, CoordinateRule)
{
    struct Case {
        QelRect rect;
        int left, top, right, bottom;
        bool empty;
    };
    // The lower edge rounds up and the upper one down: 9.5 to 30.7 gives 10 to 30, while 10.2 to
    // 10.8 holds no whole number and is empty. Four times -1 selects the whole image.
    const Case cases[] = {
        {rect(-1, -1, -1, -1), 0, 0, 99, 49, false}, {rect(10, 20, 30, 40), 10, 20, 30, 40, false},
        {rect(30, 40, 10, 20), 10, 20, 30, 40, false}, // corners in either order
        {rect(9.5, 19.2, 30.7, 40), 10, 20, 30, 40, false}, // pixel centres inside
        {rect(-20, -5, 5, 5), 0, 0, 5, 5, false}, // clipped
        {rect(90, 40, 500, 500), 90, 40, 99, 49, false},
        {rect(200, 10, 300, 20), 0, 0, -1, -1, true}, // outside the image
        {rect(10.2, 10, 10.8, 20), 0, 0, -1, -1, true}, // no pixel centre inside
        {rect(-1, -1, -1, 5), 0, 0, -1, -1, true}, // not all -1: a real rectangle
    };
    for (const auto& c : cases) {
        const PixelWindow w = pixelWindowOf(c.rect, 100, 50);
        EXPECT_EQ(w.isEmpty(), c.empty);
        // For an empty window only isEmpty() is checked; the corners in those rows are not
        // compared.
        if (!c.empty) {
            EXPECT_EQ(w.left, c.left);
            EXPECT_EQ(w.top, c.top);
            EXPECT_EQ(w.right, c.right);
            EXPECT_EQ(w.bottom, c.bottom);
        }
    }
}

} // namespace
} // namespace qel
