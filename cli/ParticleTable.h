#pragma once

#include "imaging/core/QelBlobResults.h"

#include <span>
#include <string>
#include <string_view>

namespace qel::cli {

// The particles of a collection as the particle table (particleTableHeader and
// appendParticleTableRow, in measurement/ParticleCsv.h). A result that cannot be read is left
// out, and the numbering goes on.
// `headerEnd` is appended to the header, `rowEnds[i]` (when there is one) to the row of result
// i: further columns, each starting with its comma.
std::string particleTable(const QelBlobResults& results, std::string_view headerEnd = {},
    std::span<const std::string> rowEnds = {});

} // namespace qel::cli
