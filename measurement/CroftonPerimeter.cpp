/*
 * Splits the sorted runs into rows of equal y and feeds them to a CroftonCounter from the top.
 */
#include "measurement/CroftonPerimeter.h"

namespace qel {

double croftonPerimeter(std::span<const ParticleRun> runs)
{
    CroftonCounter<ParticleRun> counter;
    std::size_t rowBegin = 0;
    while (rowBegin < runs.size()) {
        // Starting one past rowBegin keeps each row non-empty, as addRow reads its front.
        std::size_t rowEnd = rowBegin + 1;
        while (rowEnd < runs.size() && runs[rowEnd].y == runs[rowBegin].y)
            ++rowEnd;
        counter.addRow(runs.subspan(rowBegin, rowEnd - rowBegin));
        rowBegin = rowEnd;
    }
    return counter.perimeter();
}

} // namespace qel
