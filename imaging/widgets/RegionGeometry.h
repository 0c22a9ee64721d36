#pragma once

#include <algorithm>

namespace qel {

// A rectangle of whole image pixels as the operator drew it: (x1, y1) is the corner where the
// drag began, so x2 < x1 or y2 < y1 is allowed. It covers the pixels left()..right() by
// top()..bottom(), both ends included (pixel (c, r) is centred on (c, r)).
struct PixelRect {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int left() const { return std::min(x1, x2); }
    int right() const { return std::max(x1, x2); }
    int top() const { return std::min(y1, y2); }
    int bottom() const { return std::max(y1, y2); }
    int width() const { return right() - left() + 1; }
    int height() const { return bottom() - top() + 1; }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// How one axis of an image is shown on a widget: the image's imageSize pixels are drawn,
// nearest-neighbour, on the shownSize widget pixels that start at widget pixel offset.
//
// Widget pixel x shows the image pixel whose centre lies nearest to the centre of x, in image
// coordinates with pixel c centred on c: round(u) for u = (x - offset + 0.5) * imageSize /
// shownSize - 0.5, which is floor((x - offset + 0.5) * imageSize / shownSize). The picture and
// the pointer use this one rule, so the pixel under the pointer is the pixel the operator sees
// there. It is the display's sampling rule (AxisMap), in closed form so that the pointer needs
// no tables, and clamped so that a pointer beyond the picture names the image's edge pixel.
// Integer arithmetic keeps it exact at every size.
struct FittedAxis {
    int imageSize = 0;
    int offset = 0;
    int shownSize = 0;

    bool isEmpty() const { return imageSize <= 0 || shownSize <= 0; }
    // The image pixel shown on widget pixel x, clamped into the image (0 on an empty axis).
    int pixelAt(int x) const;
    // The first widget pixel that shows image pixel `pixel` or a later one. pixel == imageSize
    // gives the end of the shown picture. When the image is shown smaller than it is, some
    // pixels appear on no widget pixel at all; this then names the one showing the next pixel.
    int firstWidgetPixelOf(int pixel) const;
};

// An image fitted into a widget area with its aspect ratio kept and centred, as the display
// fits it (fittedRect).
struct ImageFit {
    FittedAxis x;
    FittedAxis y;

    bool isEmpty() const { return x.isEmpty() || y.isEmpty(); }
    static ImageFit of(int imageWidth, int imageHeight, int areaWidth, int areaHeight);
};

// The part of a rectangle that a pointer press takes hold of.
enum class RegionGrip {
    Outside, // a new rectangle is drawn from the press point
    Inside, // the rectangle moves
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// The grip under widget pixel (x, y) for a rectangle shown with a fit. Edges and corners are
// taken within `reach` widget pixels of the rectangle's outline; where two opposite edges are
// both in reach (a rectangle drawn only a few widget pixels wide) the nearer one wins.
RegionGrip gripAt(const PixelRect& rect, const ImageFit& fit, int x, int y, int reach);

// The rectangle after dragging `grip` of `start` by (dx, dy) image pixels in an image of the
// given size. A move keeps the size and stops at the image border; an edge or corner follows
// the pointer, clamped into the image, and may cross the opposite side (the corners then come
// back reversed, as drawn).
PixelRect draggedRect(
    const PixelRect& start, RegionGrip grip, int dx, int dy, int imageWidth, int imageHeight);

// The rectangle moved by (dx, dy) pixels as far as the image allows, corners in their order.
PixelRect movedRect(const PixelRect& rect, int dx, int dy, int imageWidth, int imageHeight);

// The rectangle with its right and bottom sides moved by (dx, dy) pixels, kept inside the image
// and at least one pixel wide and high (keyboard resizing).
PixelRect resizedRect(const PixelRect& rect, int dx, int dy, int imageWidth, int imageHeight);

} // namespace qel
