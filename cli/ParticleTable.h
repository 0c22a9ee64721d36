#pragma once

#include "imaging/core/QelBlobResults.h"

#include <span>
#include <string>
#include <string_view>

namespace qel::cli {

// The particles of a collection as CSV (RFC 4180: CR LF line ends, a header row), one row per
// particle in numbering order: number from 1, area, left, top, right, bottom, centroid x,
// centroid y. Numbers are written with a point whatever the locale, as short as reads back
// exactly. A result that cannot be read is left out, and the numbering goes on.
// `headerEnd` is appended to the header, `rowEnds[i]` (when there is one) to the row of result
// i: further columns, each starting with its comma.
std::string particleTable(const QelBlobResults& results, std::string_view headerEnd = {},
    std::span<const std::string> rowEnds = {});

} // namespace qel::cli
