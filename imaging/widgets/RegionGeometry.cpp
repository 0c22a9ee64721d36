/*
 * Maps between widget pixels and image pixels in integer arithmetic, and works out what a pointer
 * or key does to a rectangle. gripAt converts the rectangle's sides to widget pixels and names the
 * part under the pointer; draggedRect then applies that grip to the rectangle as it was when the
 * drag began, with distances in image pixels. The functions keep no state, and the changed
 * rectangle keeps its corners in x1/x2 and y1/y2 rather than sorting them.
 */
#include "imaging/widgets/RegionGeometry.h"

#include "imaging/rendering/DisplayGeometry.h"

#include <cstdint>
#include <cstdlib>

namespace qel {

namespace {

std::int64_t floorDiv(std::int64_t num, std::int64_t den)
{
    // C++ division truncates toward zero, so an inexact negative quotient needs one less: -7 / 2
    // gives -3, the floor is -4.
    const std::int64_t q = num / den;
    return (num % den != 0 && (num < 0) != (den < 0)) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t num, std::int64_t den)
{
    // Rounding up is rounding the negated value down: for 7 / 2, -floorDiv(-7, 2) = 4.
    return -floorDiv(-num, den);
}

int clampInto(int value, int size)
{
    // The inner max keeps the bounds in order for a size of 0, where the result is 0.
    return std::clamp(value, 0, std::max(size - 1, 0));
}

// The edge of a span [first, last] that widget pixel `at` lies within reach of: -1 the first,
// +1 the last, 0 neither.
int nearEdge(int at, int first, int last, int reach)
{
    const int toFirst = std::abs(at - first);
    const int toLast = std::abs(at - last);
    const bool nearFirst = toFirst <= reach;
    const bool nearLast = toLast <= reach;
    if (nearFirst && nearLast) {
        if (toFirst != toLast)
            return toFirst < toLast ? -1 : 1;
        // On a tie the side of the span decides, so a one-pixel span can still be taken by either
        // edge: with first = last = 10, at 8 gives -1 and at 12 gives +1.
        return at < first ? -1 : 1;
    }
    return nearFirst ? -1 : (nearLast ? 1 : 0);
}

} // namespace

int FittedAxis::pixelAt(int x) const
{
    if (isEmpty())
        return 0;
    // Numerator and denominator are doubled to keep the half pixel in integers. With imageSize 4,
    // offset 3 and shownSize 10, x = 6 gives 7 * 4 = 28, and 28 / 20 floors to pixel 1.
    const std::int64_t num = (2 * (std::int64_t(x) - offset) + 1) * imageSize;
    const std::int64_t pixel = floorDiv(num, 2 * std::int64_t(shownSize));
    return int(std::clamp<std::int64_t>(pixel, 0, imageSize - 1));
}

int FittedAxis::firstWidgetPixelOf(int pixel) const
{
    if (isEmpty())
        return offset;
    // The smallest t with floor((2t + 1) * imageSize / (2 * shownSize)) >= pixel.
    const std::int64_t t
        = ceilDiv(2 * std::int64_t(pixel) * shownSize - imageSize, 2 * std::int64_t(imageSize));
    // With 10 image pixels on 4 widget pixels, pixel 4 gives ceil(22 / 20) = 2, which shows pixel
    // 6 because 4 is skipped; pixel 10 gives ceil(70 / 20) = 4, the end.
    return offset + int(std::clamp<std::int64_t>(t, 0, shownSize));
}

ImageFit ImageFit::of(int imageWidth, int imageHeight, int areaWidth, int areaHeight)
{
    ImageFit fit;
    fit.x.imageSize = imageWidth;
    fit.y.imageSize = imageHeight;
    const QRect shown = fittedRect(QSize(imageWidth, imageHeight), QSize(areaWidth, areaHeight));
    // The image sizes are already set, but shownSize stays 0, so the returned fit reports itself
    // empty.
    if (shown.isEmpty())
        return fit;
    fit.x.offset = shown.x();
    fit.x.shownSize = shown.width();
    fit.y.offset = shown.y();
    fit.y.shownSize = shown.height();
    return fit;
}

RegionGrip gripAt(const PixelRect& rect, const ImageFit& fit, int x, int y, int reach)
{
    const int left = fit.x.firstWidgetPixelOf(rect.left());
    // The last widget pixel is the one before the next column starts. For a skipped column that
    // lands left of the start (2 and 1 for column 4 of 10 shown on 4), so max keeps a span of one.
    const int right = std::max(left, fit.x.firstWidgetPixelOf(rect.right() + 1) - 1);
    const int top = fit.y.firstWidgetPixelOf(rect.top());
    const int bottom = std::max(top, fit.y.firstWidgetPixelOf(rect.bottom() + 1) - 1);

    // Without these checks the edges would also be gripped along their extensions, far above or
    // beside the rectangle.
    const bool besideRows = y >= top - reach && y <= bottom + reach;
    const bool besideColumns = x >= left - reach && x <= right + reach;
    const int horizontal = besideRows ? nearEdge(x, left, right, reach) : 0;
    const int vertical = besideColumns ? nearEdge(y, top, bottom, reach) : 0;

    if (horizontal < 0)
        return vertical < 0 ? RegionGrip::TopLeft
                            : (vertical > 0 ? RegionGrip::BottomLeft : RegionGrip::Left);
    if (horizontal > 0)
        return vertical < 0 ? RegionGrip::TopRight
                            : (vertical > 0 ? RegionGrip::BottomRight : RegionGrip::Right);
    if (vertical != 0)
        return vertical < 0 ? RegionGrip::Top : RegionGrip::Bottom;
    // Edges were tested first, so with reach 4 a rectangle shown 10 or fewer widget pixels wide or
    // high has no Inside.
    if (x >= left && x <= right && y >= top && y <= bottom)
        return RegionGrip::Inside;
    return RegionGrip::Outside;
}

PixelRect movedRect(const PixelRect& rect, int dx, int dy, int imageWidth, int imageHeight)
{
    // Limiting the distance, not the corners, keeps the size: columns 10 to 19 of 100 allow dx
    // from -10 to 80. The max keeps the bounds ordered if the rectangle is wider than the image.
    dx = std::clamp(dx, -rect.left(), std::max(-rect.left(), imageWidth - 1 - rect.right()));
    dy = std::clamp(dy, -rect.top(), std::max(-rect.top(), imageHeight - 1 - rect.bottom()));
    return {rect.x1 + dx, rect.y1 + dy, rect.x2 + dx, rect.y2 + dy};
}

PixelRect resizedRect(const PixelRect& rect, int dx, int dy, int imageWidth, int imageHeight)
{
    PixelRect resized = rect;
    // The references pick whichever corner holds the right or bottom side, so the drawn order
    // survives. With x1 = 30, x2 = 10 and dx = -25, x1 stops at 10, leaving one column.
    int& right = rect.x1 <= rect.x2 ? resized.x2 : resized.x1;
    int& bottom = rect.y1 <= rect.y2 ? resized.y2 : resized.y1;
    right = std::clamp(right + dx, rect.left(), std::max(rect.left(), imageWidth - 1));
    bottom = std::clamp(bottom + dy, rect.top(), std::max(rect.top(), imageHeight - 1));
    return resized;
}

PixelRect draggedRect(
    const PixelRect& start, RegionGrip grip, int dx, int dy, int imageWidth, int imageHeight)
{
    if (grip == RegionGrip::Inside)
        return movedRect(start, dx, dy, imageWidth, imageHeight);

    PixelRect dragged = start;
    if (grip == RegionGrip::Outside) { // the press point is (x1, y1); the pointer pulls (x2, y2)
        // Measured from x1, so the x2 and y2 of start play no part.
        dragged.x2 = clampInto(start.x1 + dx, imageWidth);
        dragged.y2 = clampInto(start.y1 + dy, imageHeight);
        return dragged;
    }
    // Sides are bound by their order in start and stay bound when they cross: x1 = 10, x2 = 20
    // with the left side dragged by 15 gives x1 = 25, x2 = 20.
    int& left = start.x1 <= start.x2 ? dragged.x1 : dragged.x2;
    int& right = start.x1 <= start.x2 ? dragged.x2 : dragged.x1;
    int& top = start.y1 <= start.y2 ? dragged.y1 : dragged.y2;
    int& bottom = start.y1 <= start.y2 ? dragged.y2 : dragged.y1;
    const bool movesLeft
        = grip == RegionGrip::Left || grip == RegionGrip::TopLeft || grip == RegionGrip::BottomLeft;
    const bool movesRight = grip == RegionGrip::Right || grip == RegionGrip::TopRight
        || grip == RegionGrip::BottomRight;
    const bool movesTop
        = grip == RegionGrip::Top || grip == RegionGrip::TopLeft || grip == RegionGrip::TopRight;
    const bool movesBottom = grip == RegionGrip::Bottom || grip == RegionGrip::BottomLeft
        || grip == RegionGrip::BottomRight;
    if (movesLeft)
        left = clampInto(left + dx, imageWidth);
    if (movesRight)
        right = clampInto(right + dx, imageWidth);
    if (movesTop)
        top = clampInto(top + dy, imageHeight);
    if (movesBottom)
        bottom = clampInto(bottom + dy, imageHeight);
    return dragged;
}

} // namespace qel
