#pragma once

#include <QImage>

namespace qel {

// The number of labelling orders the blob analyser knows, and so of icons beside optArrange.
inline constexpr int arrangeOrderCount = 8;

// The icon of one labelling order (0 to 7, the blob analyser's Arrange values): 16 x 16
// pixels, 8-bit indexed with the classic 16-colour palette, black strokes on silver (192).
// The icon draws the first and the last scan line of the order as two parallel strokes (rows
// for orders 0 to 3, columns for 4 to 7), the jump from the end of the first line back to the
// start of the last as a diagonal, and an arrowhead at the end of the last line pointing the
// way the scan travels. An index outside 0 to 7 gives a null image.
QImage arrangeIcon(int order);

} // namespace qel
