/*
 * Looks up kept particles by index or by image point, and builds the stores that hold them. A
 * result names its runs as a slice of the store's shared run array, so a result copied into
 * another store must have that slice rewritten, which append does. keptParticlesOf shares an
 * existing store and copies only when there is none.
 */
#include "sizewindow/KeptParticles.h"

#include <algorithm>

namespace qel {

namespace {

// Appends `result` with `runs` to `store`, its firstRun pointing at its own copy of them.
void append(BlobResultStore& store, BlobResult result, std::span<const BlobRun> runs)
{
    // Read before the insertion, while the size is still the index of the first new run: with 10
    // runs stored, a particle of 3 gets firstRun 10 and the next one 13.
    result.firstRun = std::uint32_t(store.runs.size());
    result.runCount = std::uint32_t(runs.size());
    store.runs.insert(store.runs.end(), runs.begin(), runs.end());
    store.results.push_back(result);
}

} // namespace

std::span<const BlobRun> KeptParticles::runsOf(std::size_t index) const
{
    const BlobResult& result = store->results[index];
    return std::span<const BlobRun>(store->runs).subspan(result.firstRun, result.runCount);
}

std::size_t KeptParticles::particleAt(int x, int y) const
{
    for (std::size_t i = 0; i < size(); ++i) {
        const BlobResult& result = store->results[i];
        // The bounding box rules out most particles cheaply; the runs then decide, since a point
        // inside the box may lie in a hole or beside the shape.
        if (x < result.left || x > result.right || y < result.top || y > result.bottom)
            continue;
        const auto runs = runsOf(i);
        const bool covered = std::any_of(runs.begin(), runs.end(),
            [&](const BlobRun& run) { return run.y == y && run.first <= x && x <= run.last; });
        if (covered)
            return i;
    }
    // An index one past the last means that no particle covers the point.
    return size();
}

KeptParticles keptParticlesOf(const QelBlobResults& results)
{
    if (results.store())
        return KeptParticles {results.store()};
    return copyKeptParticles(results);
}

KeptParticles copyKeptParticles(const QelBlobResults& results)
{
    auto store = std::make_shared<BlobResultStore>();
    std::int32_t count = 0;
    try {
        count = results.Count();
    } catch (...) {
        // A count that cannot be had is treated as zero and gives an empty store.
        count = 0;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // An item that throws or has no runs is left out, so later particles can have a lower
        // index here than in results.
        try {
            const BlobResult& result = results.Item(i);
            const auto runs = results.runsOf(result);
            if (!runs.empty())
                append(*store, result, runs);
        } catch (...) {
        }
    }
    return KeptParticles {std::move(store)};
}

std::shared_ptr<const BlobResultStore> subsetOf(
    const KeptParticles& kept, std::span<const std::size_t> indexes)
{
    auto store = std::make_shared<BlobResultStore>();
    for (const std::size_t index : indexes) {
        // Indexes out of range are dropped; the others keep the order given, repeats included.
        if (index < kept.size())
            append(*store, kept[index], kept.runsOf(index));
    }
    return store;
}

} // namespace qel
