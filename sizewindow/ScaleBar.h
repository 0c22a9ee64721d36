#pragma once

#include <QString>

#include <optional>

namespace qel {

// A scale bar of a round length: 1, 2 or 5 times a power of ten, the longest of them that is
// at most a fifth of the image's width, in micrometres with a scale, else in pixels.
struct ScaleBar {
    double length = 0; // in the bar's unit
    double pixels = 0; // the same length in image pixels
    QString label; // "20 µm", "100 px"
};

// `imageWidth` in pixels (> 0); `micrometresPerPixel`: the scale, or nothing.
ScaleBar scaleBarFor(int imageWidth, std::optional<double> micrometresPerPixel);

} // namespace qel
