#pragma once

#include "imaging/core/QelBlobResults.h"

#include <cstddef>
#include <memory>
#include <span>

namespace qel {

// The particles one Execute kept, in numbering order, with their runs: what the size window
// measures once it is asked to, after the analyser's collection is gone. The store's firstRun
// indexes refer to its own runs; it is never changed once made, so it may be shared.
struct KeptParticles {
    std::shared_ptr<const BlobResultStore> store = std::make_shared<BlobResultStore>();

    std::size_t size() const { return store->results.size(); }
    const BlobResult& operator[](std::size_t index) const { return store->results[index]; }
    std::span<const BlobRun> runsOf(std::size_t index) const;
    // The particle that covers image pixel (x, y), or size() when none does.
    std::size_t particleAt(int x, int y) const;
};

// The collection's particles, sharing its store (no copy) when it holds one; a collection
// without a store (one that stands in for the analyser's) is copied as copyKeptParticles does.
KeptParticles keptParticlesOf(const QelBlobResults& results);

// Copies the collection's particles. A result that cannot be read, or that has no runs (so
// nothing to measure), is left out; a count that cannot be read gives no particle.
KeptParticles copyKeptParticles(const QelBlobResults& results);

// The particles at `indexes` (of `kept`) with their runs, as a store of their own.
std::shared_ptr<const BlobResultStore> subsetOf(
    const KeptParticles& kept, std::span<const std::size_t> indexes);

} // namespace qel
