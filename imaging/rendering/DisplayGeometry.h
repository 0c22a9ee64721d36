#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace qel {

// Where an image of the given size lies when fitted into an area: as large as the area allows
// with its aspect ratio kept (rounded to whole pixels, at least one pixel per side), centred.
// Empty when the image or the area is empty.
QRect fittedRect(QSize image, QSize area);

// The nearest-neighbour mapping of one axis from sourceLength image pixels onto
// destinationLength view pixels. View pixel d shows the image pixel whose extent holds d's
// centre: sourceOf[d] = floor((d + 0.5) * sourceLength / destinationLength).
// The view pixels that show image pixels first..last are firstDestination[first] up to
// firstDestination[last + 1] - 1 (the range is empty for an image pixel that a reduced view
// skips). Both lengths must be positive.
//
// A map may cover only a part of the image axis, image pixels firstSource up to
// firstSource + sourceLength - 1 (a zoomed view): sourceOf then holds image coordinates, and
// drawnRange takes image coordinates and clips them to that part.
struct AxisMap {
    std::vector<int> sourceOf; // destinationLength entries
    std::vector<int> firstDestination; // sourceLength + 1 entries, the last one destinationLength
    int firstSource = 0;

    static AxisMap between(int sourceLength, int destinationLength, int firstSource = 0);

    int sourceLength() const { return int(firstDestination.size()) - 1; }
    int destinationLength() const { return int(sourceOf.size()); }

    // The view pixels [begin, end) on which image pixels first..last (clipped to the image) are
    // drawn. A drawing must never vanish from a reduced view, so a range that nearest-neighbour
    // sampling would skip becomes the one view pixel that holds the range's centre; on a view
    // at full size or larger this is exactly the sampled range. Empty when first..last lies
    // outside the image or first > last.
    struct Range {
        int begin = 0;
        int end = 0;
    };
    Range drawnRange(int first, int last) const;
};

} // namespace qel
