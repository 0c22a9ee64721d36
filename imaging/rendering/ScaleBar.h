#pragma once

#include <optional>
#include <string>

namespace qel {

// A scale bar: a round length (1, 2 or 5 times a power of ten) in micrometres when the scale
// is known, or in image pixels when it is not, and how long it is drawn.
struct ScaleBar {
    double length = 0; // in micrometres, or in image pixels without a scale
    std::string label; // "50 µm", "200 px"
    double drawnLength = 0; // in view (or overlay image) pixels
};

// The longest round length whose bar is at most targetLength view pixels long, at
// viewPixelsPerImagePixel and micrometresPerPixel (empty: uncalibrated, the bar in image
// pixels). Without a positive scale or target, a bar of length 0 and no label.
ScaleBar scaleBarFor(
    double viewPixelsPerImagePixel, std::optional<double> micrometresPerPixel, double targetLength);

} // namespace qel
