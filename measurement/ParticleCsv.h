#pragma once

#include "measurement/ParticleMeasures.h"

#include <optional>
#include <string>

namespace qel {

// The per-particle measures as CSV columns (RFC 4180), to append to the particle table's
// header and rows: each text starts with the comma that separates it from the columns before.
// In pixel units: ecd, feret_max, feret_min, feret_angle, perimeter, circularity,
// aspect_ratio; then, with a scale: area_um2, ecd_um, feret_max_um, feret_min_um,
// perimeter_um. Numbers by numberText (shortest round trip, a point whatever the locale, a
// value that is not finite left empty); no field needs quoting.
std::string particleMeasureHeader(bool withScale);
std::string particleMeasureFields(
    const ParticleMeasures& measures, std::optional<double> micrometresPerPixel);

} // namespace qel
