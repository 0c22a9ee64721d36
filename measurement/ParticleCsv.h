#pragma once

#include "imaging/core/QelBlobResults.h"
#include "measurement/ParticleMeasures.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The particle table (`qelmeasure --particles`, the size window's export), CSV as RFC 4180
// with CR LF line ends: a header row, then one row per particle in numbering order with its
// number (from 1), area, left, top, right, bottom, centroid x, centroid y, numbers by
// numberText. `furtherColumns` is appended to the header or the row as it stands: more
// columns, each starting with its comma (particleMeasureHeader, particleMeasureFields).
// These two make every particle table, so that all of them read the same.
std::string particleTableHeader(std::string_view furtherColumns = {});
void appendParticleTableRow(std::string& table, std::int64_t number, const BlobResult& particle,
    std::string_view furtherColumns = {});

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
