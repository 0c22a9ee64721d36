// The region editor's zoom and pan: the picture and the pointer keep to one rule at every zoom,
// so a rectangle drawn on a zoomed picture covers exactly the pixels under the pointer.
#include "DisplayTestSupport.h"
#include "RegionDialogInput.h"

#include "imaging/rendering/DisplayPicture.h"
#include "imaging/widgets/RegionCanvas.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qel {
namespace {

using test::PrintTo;

constexpr int imageWidth = 40;
constexpr int imageHeight = 30;

struct ZoomCanvas {
    // Declared before the canvas because the canvas's initializer makes its picture from it, and
    // members are built in the order of their declaration.
    ImageData image = test::greyPattern(imageWidth, imageHeight);
    RegionCanvas canvas {pictureOf(image), std::nullopt};

    ZoomCanvas() { canvas.resize(200, 150); } // fitted at 5 widget pixels per image pixel

    // The half pixel puts the event at the centre of the widget pixel `at`, so the position can't
    // sit on the border between two pixels.
    void wheel(QPoint at, int angle)
    {
        QWheelEvent event(QPointF(at) + QPointF(0.5, 0.5), canvas.mapToGlobal(QPointF(at)),
            QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &event);
    }
    void key(QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    // Asks the canvas for its fit at each call, so the answer follows the zoom and pan of that
    // moment. The two axes are mapped independently.
    QPoint pixelAt(QPoint at) const
    {
        const ImageFit fit = canvas.fit();
        return {fit.x.pixelAt(at.x()), fit.y.pixelAt(at.y())};
    }
};

// Every widget pixel over the picture shows the image pixel the pointer names there.
void expectPictureFollowsThePointerRule(ZoomCanvas& zoom)
{
    const QImage screen = test::rendered(zoom.canvas);
    const ImageFit fit = zoom.canvas.fit();
    // The loops cover the part of the picture inside the 200 x 150 widget. Zoomed in, an offset is
    // negative and the loop starts at 0; zoomed out, it starts at the picture's edge. Background
    // is not compared.
    for (int y = std::max(0, fit.y.offset); y < std::min(150, fit.y.offset + fit.y.shownSize); ++y)
        for (int x = std::max(0, fit.x.offset); x < std::min(200, fit.x.offset + fit.x.shownSize);
             ++x) {
            const QPoint pixel = zoom.pixelAt({x, y});
            ASSERT_EQ(screen.pixel(x, y), test::greyAt(zoom.image, pixel.x(), pixel.y()))
                << "widget pixel " << x << "," << y;
        }
}

TEST(RegionCanvasZoom, WheelKeepsThePixelUnderThePointer)
{
    ZoomCanvas zoom;
    const QPoint pointer(57, 82); // the centre of image pixel (11, 16)
    ASSERT_EQ(zoom.pixelAt(pointer), QPoint(11, 16));
    zoom.wheel(pointer, 3 * 120);
    EXPECT_FALSE(zoom.canvas.isFitted());
    // Three notches of 1.25 make the width 200 x 1.953 = 390.6, just over this bound of 390, so
    // two notches (312.5) would not pass.
    EXPECT_GT(zoom.canvas.fit().x.shownSize, 2 * 200 - 10);
    EXPECT_EQ(zoom.pixelAt(pointer), QPoint(11, 16));
    expectPictureFollowsThePointerRule(zoom);
    // Five notches out leave two below the fitted size, about 128 widget pixels wide, so the rule
    // is also checked on a picture smaller than the widget.
    zoom.wheel(pointer, -5 * 120);
    EXPECT_EQ(zoom.pixelAt(pointer), QPoint(11, 16));
    expectPictureFollowsThePointerRule(zoom);
}

TEST(RegionCanvasZoom, RectangleOnAZoomedPictureIsExact)
{
    ZoomCanvas zoom;
    // 5 x 7.3 = 36.5 widget pixels per image pixel, deliberately not whole. The fixed point (60,
    // 40) lies over pixel (12, 8), between the two ends of the drag, which keeps both in view.
    zoom.canvas.zoomBy(7.3, QPoint(60, 40));
    test::dragPixels(zoom.canvas, QPoint(10, 7), QPoint(13, 9));
    // Must hold before the dereference below. Both corners of the rectangle count as part of it,
    // so it spans 4 x 3 pixels.
    ASSERT_TRUE(zoom.canvas.region());
    EXPECT_EQ(*zoom.canvas.region(), (PixelRect {10, 7, 13, 9}));
}

struct KeyCase {
    std::string name;
    int key;
    int shownWidth; // widget pixels the 40-pixel-wide picture takes after the key
    bool fitted;
};

class RegionCanvasZoomKeyTest : public ::testing::TestWithParam<KeyCase> { };

TEST_P(RegionCanvasZoomKeyTest, KeyZoomsAboutTheCentre)
{
    const KeyCase& c = GetParam();
    ZoomCanvas zoom;
    zoom.wheel(QPoint(20, 20), 120); // 250 wide, off centre
    const QPoint centre(100, 75);
    // Compared as whole pixels, since the fit is kept in whole widget pixels. After the wheel the
    // centre shows about (16, 12), not the middle of the image.
    const QPoint before = zoom.pixelAt(centre);
    zoom.key(QEvent::KeyPress, c.key);
    EXPECT_EQ(zoom.canvas.isFitted(), c.fitted);
    EXPECT_EQ(zoom.canvas.fit().x.shownSize, c.shownWidth);
    if (!c.fitted) {
        EXPECT_EQ(zoom.pixelAt(centre), before);
    }
    expectPictureFollowsThePointerRule(zoom);
}

// The widths start from the 250 the wheel left: 250 x 1.5 = 375 and 250 / 1.5 = 166.7, rounded to
// 167.
INSTANTIATE_TEST_SUITE_P(Region, RegionCanvasZoomKeyTest,
    ::testing::Values(KeyCase {"Plus", Qt::Key_Plus, 375, false},
        KeyCase {"Minus", Qt::Key_Minus, 167, false}, KeyCase {"ZeroFits", Qt::Key_0, 200, true},
        KeyCase {"OneIsActualPixels", Qt::Key_1, 40, false}),
    [](const auto& info) { return info.param.name; });

struct PanCase {
    std::string name;
    Qt::MouseButton button;
    bool space;
};

class RegionCanvasPanTest : public ::testing::TestWithParam<PanCase> { };

TEST_P(RegionCanvasPanTest, DragMovesThePictureAndLeavesTheRectangle)
{
    const PanCase& c = GetParam();
    ZoomCanvas zoom;
    // Doubled to 400 x 300, the picture is larger than the widget on both axes before it is
    // dragged.
    zoom.canvas.zoomBy(2);
    const ImageFit before = zoom.canvas.fit();
    if (c.space)
        zoom.key(QEvent::KeyPress, Qt::Key_Space);
    test::sendMouse(zoom.canvas, QEvent::MouseButtonPress, QPoint(100, 100), c.button, c.button);
    // Two moves, 20 and then 30 pixels from the press. A pan that added the whole distance from
    // the press at each move would end at 50 and not at the 30 expected below.
    test::sendMouse(zoom.canvas, QEvent::MouseMove, QPoint(120, 95), Qt::NoButton, c.button);
    test::sendMouse(zoom.canvas, QEvent::MouseMove, QPoint(130, 90), Qt::NoButton, c.button);
    test::sendMouse(zoom.canvas, QEvent::MouseButtonRelease, QPoint(130, 90), c.button, {});
    if (c.space)
        zoom.key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(zoom.canvas.fit().x.offset, before.x.offset + 30);
    EXPECT_EQ(zoom.canvas.fit().y.offset, before.y.offset - 10);
    EXPECT_FALSE(zoom.canvas.region()); // a pan draws nothing
    expectPictureFollowsThePointerRule(zoom);
}

INSTANTIATE_TEST_SUITE_P(Region, RegionCanvasPanTest,
    ::testing::Values(PanCase {"MiddleButton", Qt::MiddleButton, false},
        PanCase {"SpaceAndLeftButton", Qt::LeftButton, true}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qel
