/*
 * Converts the target into the longest length in units (micrometres or image pixels), rounds it
 * down to a 1, 2 or 5 step, and converts that back into view pixels.
 */
#include "imaging/rendering/ScaleBar.h"

#include <cmath>
#include <sstream>

namespace qel {

ScaleBar scaleBarFor(
    double viewPixelsPerImagePixel, std::optional<double> micrometresPerPixel, double targetLength)
{
    const double unitsPerImagePixel = micrometresPerPixel.value_or(1.0);
    // Written as negated comparisons so that NaN is turned away too.
    if (!(viewPixelsPerImagePixel > 0) || !(unitsPerImagePixel > 0) || !(targetLength > 0))
        return {};
    const double viewPixelsPerUnit = viewPixelsPerImagePixel / unitsPerImagePixel;
    const double longest = targetLength / viewPixelsPerUnit; // in units
    double decade = std::pow(10.0, std::floor(std::log10(longest)));
    double length = decade;
    // At 4 view pixels per unit and a target of 100, longest is 25 and decade 10: 50 is too long,
    // 20 fits and is drawn 80 long.
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * decade <= longest * (1 + 1e-12)) {
            length = step * decade;
            break;
        }
    }
    // A bar below one image pixel in pixels makes no sense: one pixel is the least.
    if (!micrometresPerPixel && length < 1)
        length = 1;
    std::ostringstream label;
    label.imbue(std::locale::classic());
    label << length << (micrometresPerPixel ? " \u00b5m" : " px");
    return {length, label.str(), length * viewPixelsPerUnit};
}

} // namespace qel
