#pragma once

#include "imaging/core/image/LargeAllocation.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qel {

// A horizontal run of particle pixels: row y, columns first to last (inclusive).
struct BlobRun {
    std::int32_t y = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// One particle found by the blob analyser.
struct BlobResult {
    double area = 0; // number of pixels (holes are not part of the particle)
    std::int32_t left = 0; // bounding box, inclusive pixel bounds
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    double centroidX = 0; // mean of the pixel coordinates
    double centroidY = 0;
    std::int32_t seedX = 0; // the pixel at which the numbering scan met the particle
    std::int32_t seedY = 0;
    std::uint32_t firstRun = 0; // its runs: runs()[firstRun .. firstRun + runCount)
    std::uint32_t runCount = 0;
};

// What one Execute of the analyser found: the kept particles in numbering order and the
// runs that make up their pixels. A large image's tables are tens of megabytes that the analyser
// writes whole, from several threads, right after they grow: they are laid out on fresh (and,
// when large, huge) pages, and resize() leaves the new records unwritten (see
// LargeBlockAllocator) instead of clearing them first on one thread.
struct BlobResultStore {
    template <typename T> using Table = std::vector<T, LargeBlockAllocator<T>>;
    Table<BlobResult> results;
    Table<BlobRun> runs;
};

// The blob result collection. Created empty by the system, filled by QelBlob::GetResults.
// Item and Count are virtual so that tests can stand in a collection whose reads fail.
class QelBlobResults {
public:
    virtual ~QelBlobResults() = default;

    // The number of results.
    virtual std::int32_t Count() const;
    // The result at a zero-based index; throws std::out_of_range outside 0..Count()-1.
    virtual const BlobResult& Item(std::int32_t index) const;

    // The pixels of a result of this collection, as runs.
    std::span<const BlobRun> runsOf(const BlobResult& result) const;

    // Shares the analyser's store (no copy); the results stay valid as long as this
    // collection holds them.
    void assign(std::shared_ptr<const BlobResultStore> store);
    // The store held (null: none), to keep the results beyond this collection's life without
    // copying them. The analyser never rewrites a store that someone else still holds.
    const std::shared_ptr<const BlobResultStore>& store() const { return m_store; }

private:
    std::shared_ptr<const BlobResultStore> m_store;
};

} // namespace qel
