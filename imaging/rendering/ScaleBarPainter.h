#pragma once

#include "imaging/rendering/ScaleBar.h"

#include <QImage>

namespace qel {

// The colours of a scale bar: its bar and label in Okabe-Ito yellow on a black box, apart from
// the red process area and the blue particles and readable on black and white alike.
inline constexpr QRgb scaleBarColour = 0xfff0e442u;
inline constexpr QRgb scaleBarBoxColour = 0xff000000u;

// Paints the bar (bar.drawnLength pixels long, rounded) with its label into the lower right
// corner of image (Format_RGB32), on a black box, with a small pixel font of its own (digits,
// ".", " ", "px", "µm"), so that it needs no font system and adds only two colours. The font's
// pixels grow with the image (one per 400 pixels of width, at least one). Nothing is painted
// when the bar has no length or the box does not fit into the image.
void paintScaleBar(QImage& image, const ScaleBar& bar);

} // namespace qel
