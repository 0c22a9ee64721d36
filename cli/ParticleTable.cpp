#include "cli/ParticleTable.h"

#include "measurement/ParticleCsv.h"
#include "support/Guards.h"

namespace qel::cli {

std::string particleTable(
    const QelBlobResults& results, std::string_view headerEnd, std::span<const std::string> rowEnds)
{
    std::string text = particleTableHeader(headerEnd);
    std::int32_t count = 0;
    if (!resumeOnError([&] { count = results.Count(); }))
        return text;
    // A row that cannot be made is left out; the rows after it are still written.
    for (std::int32_t i = 0; i < count; ++i) {
        resumeOnError([&] {
            const std::string_view end
                = std::size_t(i) < rowEnds.size() ? rowEnds[std::size_t(i)] : std::string_view();
            appendParticleTableRow(text, i + 1, results.Item(i), end);
        });
    }
    return text;
}

} // namespace qel::cli
