#pragma once

#include "imaging/core/ImageData.h"
#include "imaging/widgets/RegionGeometry.h"

#include <QImage>

namespace qel {

// The image as a picture that the region editor can scale, made once per Edit: grey images
// (and colour type 1 at 8 bits) as Grayscale8, palette images as Indexed8 with a full
// 256-entry table (indices beyond the palette show black), two-level images as MonoLSB
// (their bit layout already is QImage's), 24- and 32-bit colour as RGB32.
// An empty image gives a null QImage. Throws std::bad_alloc when the picture cannot be
// allocated.
QImage regionPictureOf(const ImageData& image);

// The part of the picture that a fit shows, shownSize by shownSize pixels, nearest-neighbour by
// the fit's own rule (FittedAxis::pixelAt), so what is drawn is what the pointer picks. Costs one
// lookup per shown pixel whatever the picture's size. A null picture or an empty fit gives a
// null QImage; so does a failed allocation (the editor then shows no picture rather than
// failing inside its event loop).
QImage shownRegionPicture(const QImage& picture, const ImageFit& fit);

} // namespace qel
