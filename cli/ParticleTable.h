#pragma once

#include "imaging/core/QelBlobResults.h"

#include <string>

namespace qel::cli {

// The particles of a collection as CSV (RFC 4180: CR LF line ends, a header row), one row per
// particle in numbering order: number from 1, area, left, top, right, bottom, centroid x,
// centroid y. Numbers are written with a point whatever the locale, as short as reads back
// exactly. A result that cannot be read is left out, and the numbering goes on.
std::string particleTable(const QelBlobResults& results);

} // namespace qel::cli
