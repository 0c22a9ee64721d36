/*
 * Picks a round length for the scale bar and converts it back to image pixels.
 */
#include "sizewindow/ScaleBar.h"

#include <cmath>

namespace qel {

ScaleBar scaleBarFor(int imageWidth, std::optional<double> micrometresPerPixel)
{
    const double unitPerPixel = micrometresPerPixel.value_or(1);
    const double widest = imageWidth * unitPerPixel / 5;
    ScaleBar bar;
    // Written as a negation so that NaN also ends here, before the logarithm.
    if (!(widest > 0))
        return bar;
    const double decade = std::pow(10.0, std::floor(std::log10(widest)));
    // Longest first: 1280 px without a scale allow 256, so the decade is 100, 500 is too long and
    // 200 is taken.
    for (const double factor : {5.0, 2.0, 1.0}) {
        // A little room for rounding, so that exactly a fifth is taken.
        if (factor * decade <= widest * (1 + 1e-12)) {
            bar.length = factor * decade;
            break;
        }
    }
    if (bar.length == 0)
        bar.length = decade;
    bar.pixels = bar.length / unitPerPixel;
    bar.label = QString::number(bar.length, 'g', 6)
        + (micrometresPerPixel ? QStringLiteral(" µm") : QStringLiteral(" px"));
    return bar;
}

} // namespace qel
