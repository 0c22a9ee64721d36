#pragma once

#include "imaging/core/ImageData.h"
#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelRect.h"

#include <QImage>

#include <cstdint>

namespace qel {

// The display's drawing rules at the image's own size, one image pixel to one picture pixel:
// a rectangle is the outline of the pixels it covers (the border pixels of pixelWindowOf), a
// particle is its own pixels (its runs), both filled in the draw colour.

// The picture of an image as the display shows it (RGB32, the image's size): grey levels as
// grey, two-level images in black (0) and white (1), palette indices through the palette
// (black outside it), RGB as it is. An empty image gives a null picture.
QImage pictureOf(const ImageData& image);

// A draw colour (red + 256 * green + 65536 * blue) as a Qt colour.
QRgb rgbOfDrawColor(std::int32_t color);

// Paints the outline of the pixels the rectangle covers; nothing when it covers none.
void paintRectangleOutline(QImage& picture, const QelRect& rect, QRgb color);

// Paints every particle of the collection as its runs, clipped to the picture. Results that
// cannot be read are left out.
void paintParticles(QImage& picture, const QelBlobResults& results, QRgb color);

} // namespace qel
