#pragma once

#include "imaging/core/image/ImageData.h"

#include <QImage>

namespace qel {

// The display's own copy of an image, converted once into a QImage whose bytes the view
// samples directly (a repaint converts only the pixels it shows):
//  - 8 bits: Format_Indexed8 with 256 colours, a grey ramp for ColorType 0 and 1, the palette
//    for ColorType 2 (indices beyond the palette show black, as the image buffer defines);
//  - 1 bit: Format_MonoLSB, whose bit order is the image buffer's, 0 black and 1 white;
//  - 24 bits: Format_RGB888; 32 bits: Format_RGBX8888 (both byte orders are the buffer's).
// Throws std::bad_alloc when the copy cannot be allocated. An empty image gives a null QImage.
QImage pictureOf(const ImageData& image);

// For a two-level image, the same picture without a copy: a read-only QImage over the image's
// own rows (their 64-bit padding is whole 32-bit lines for Qt), which a write to it would copy
// first. The image must stay alive and unchanged while the picture or a copy of it is used.
// Anything else gives pictureOf's copy.
QImage borrowedPictureOf(const ImageData& image);

} // namespace qel
