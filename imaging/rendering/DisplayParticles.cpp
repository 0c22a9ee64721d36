/*
 * Flattens a collection of particles into one shared array of runs plus, for each particle, a
 * bounding box and a range of indices into that array, then answers point queries from them.
 * assign builds and replaces both vectors together, because the ranges in the marks mean nothing
 * without the run array they were built with. numberAt rejects particles by their box first and
 * looks at runs only for those that remain.
 */
#include "imaging/rendering/DisplayParticles.h"

#include <algorithm>
#include <limits>

namespace qel {

void DisplayParticles::assign(const QelBlobResults& results)
{
    std::vector<Mark> marks;
    std::vector<BlobRun> runs;
    const std::int32_t count = results.Count();
    marks.reserve(std::size_t(std::max(count, 0)));
    for (std::int32_t index = 0; index < count; ++index) {
        const BlobResult& result = results.Item(index);
        const auto particleRuns = results.runsOf(result);
        // The bounds come from the runs themselves, which are what the display draws.
        Mark mark {index + 1, std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::min(), result.centroidX, result.centroidY,
            std::uint32_t(runs.size()), 0};
        // A particle without runs keeps its inverted box, left above right, which numberAt rejects
        // at any point.
        for (const BlobRun& run : particleRuns) {
            mark.left = std::min(mark.left, run.first);
            mark.right = std::max(mark.right, run.last);
            mark.top = std::min(mark.top, run.y);
            mark.bottom = std::max(mark.bottom, run.y);
        }
        runs.insert(runs.end(), particleRuns.begin(), particleRuns.end());
        mark.runEnd = std::uint32_t(runs.size());
        marks.push_back(mark);
    }
    m_marks = std::move(marks);
    m_runs = std::move(runs);
}

void DisplayParticles::clear()
{
    m_marks.clear();
    m_runs.clear();
}

std::int32_t DisplayParticles::numberAt(int x, int y) const
{
    // Marks are searched in collection order, so if two particles held the same pixel, the lower
    // number would be returned.
    for (const Mark& mark : m_marks) {
        if (x < mark.left || x > mark.right || y < mark.top || y > mark.bottom)
            continue;
        for (std::uint32_t index = mark.firstRun; index < mark.runEnd; ++index) {
            const BlobRun& run = m_runs[index];
            if (run.y == y && x >= run.first && x <= run.last)
                return mark.number;
        }
    }
    return 0;
}

} // namespace qel
