/*
 * Turns a rectangle with real-valued corners into inclusive pixel bounds, applying one clipping
 * rule to columns and rows in turn.
 */
#include "imaging/core/QelRect.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

// The first and last whole pixel index inside [low, high], clipped to [0, size - 1].
bool coveredRange(double a, double b, int size, int& first, int& last)
{
    if (std::isnan(a) || std::isnan(b) || size <= 0)
        return false;
    // Corners may come in either order: 10.6 and 2.3 with size 8 give 3 to 10, clipped to 3 to 7.
    // Clipping precedes the int conversion, which is undefined for values out of range.
    const double low = std::ceil(std::min(a, b));
    const double high = std::floor(std::max(a, b));
    const double clippedLow = std::max(low, 0.0);
    const double clippedHigh = std::min(high, double(size - 1));
    // Also true between two centres: 2.2 to 2.8 gives 3 > 2.
    if (clippedLow > clippedHigh)
        return false;
    first = int(clippedLow);
    last = int(clippedHigh);
    return true;
}

} // namespace

PixelWindow pixelWindowOf(const QelRect& rect, int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};
    if (rect.isWholeImage())
        return {0, 0, imageWidth - 1, imageHeight - 1};
    PixelWindow window;
    if (!coveredRange(rect.X1(), rect.X2(), imageWidth, window.left, window.right)
        || !coveredRange(rect.Y1(), rect.Y2(), imageHeight, window.top, window.bottom))
        return {};
    return window;
}

} // namespace qel
