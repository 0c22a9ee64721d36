#pragma once

#include "imaging/core/QelRect.h"
#include "imaging/core/detection/BlobScanOrder.h"
#include "imaging/core/detection/RunLabellerBuffer.h"
#include "imaging/core/detection/WorkerPool.h"
#include "imaging/core/image/ImageData.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qel {

// What the labeller gathers about one particle, during the scan.
struct ParticleStatistics {
    std::uint32_t area = 0; // pixels
    std::uint32_t runCount = 0; // horizontal runs
    std::uint32_t firstKey = 0; // smallest BlobScanOrder key of its pixels
    std::int32_t left = 0; // bounding box, inclusive
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int64_t sumOfDoubleX = 0; // sum of 2x over its pixels (runs have integer 2x sums)
    std::int64_t sumOfY = 0; // sum of y over its pixels
};

// One horizontal run of object pixels of a window row and its provisional label.
struct LabelledRun {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t label = 0; // local to the run's stripe
};

// Finds the 8-connected particles of a two-level image inside a window, a machine word at a
// time, without a label image.
//
// One pass over the window: each row's object pixels are cut into runs with count-trailing-zeros
// on the transitions of each 64-bit word; each run is joined to the runs of the row above that it
// touches, diagonals included,
//
//     row above:   a a a a a a      a run [f, l] of the row above touches the run below
//     this row:      b b b          when f <= last(b) + 1 and first(b) <= l + 1
//
// with union-find over provisional labels (the smaller label wins, so a particle's label is the
// one of its first run in raster order); area, bounding box, coordinate sums and the first key of
// the scan order are added per run into the root of its label, and merged when two roots unite.
//
// Large windows are cut into horizontal stripes labelled in parallel, one thread each (threads
// kept from one call to the next); the stripes' labels are then laid end to end in stripe order
// (which keeps "smaller label = earlier in raster order") and the runs on each side of every
// stripe border are joined like two rows.
// Afterwards the roots are numbered in raster order of their first run, and each provisional
// label is resolved to the index of its particle.
//
// Memory grows with the number of runs and provisional labels (plus one index per window row),
// never with the number of pixels; each stripe's tables hold only its own runs and labels. A
// stripe first counts its runs (the transitions of its rows, one cheap read of them) and reserves
// its run table at exactly that size; its label tables grow with the labels but never beyond
// one per run. Every table is counted in budget() before it is allocated, so that an image with
// more runs than the budget allows fails with MemoryBudgetExceeded before the memory is taken.
// The buffers are kept from one call to the next (and stay counted in the budget).
class RunLabeller {
public:
    RunLabeller();
    ~RunLabeller();
    RunLabeller(const RunLabeller&) = delete;
    RunLabeller& operator=(const RunLabeller&) = delete;

    // Up to threadCount stripes (1: no threads), none smaller than minimumStripePixels pixels.
    // Defaults: the machine's hardware threads, and 2^20 pixels.
    void setStriping(std::int32_t threadCount, std::size_t minimumStripePixels);

    // Labels the object pixels (white when objectIsWhite, else black) of a BitsPerPixel 1 image
    // inside the window (inclusive bounds, inside the image; an empty window finds nothing).
    // Throws std::bad_alloc when memory runs out, MemoryBudgetExceeded (one) when the budget
    // does not cover it.
    void label(const ImageData& image, const PixelWindow& window, bool objectIsWhite,
        const BlobScanOrder& order);

    // The particles, in raster order of their first pixel.
    const RunLabellerBuffer<ParticleStatistics>& particles() const;
    // The provisional labels (all stripes), and the index into particles() of each one's
    // particle.
    std::size_t labelCount() const;
    std::uint32_t particleOfLabel(std::uint32_t label) const;

    // Calls visit(y, run, label) for every run, in raster order, with its provisional label.
    template <typename Visit> void forEachRun(Visit&& visit) const;
    // The stripes of the last label(), at least one; and the same for the runs of one of
    // them (stripes follow one another in raster order).
    std::size_t stripeCount() const { return m_stripesInUse; }
    template <typename Visit> void forEachRunOfStripe(std::size_t stripe, Visit&& visit) const;
    // Calls task(0) .. task(count - 1) at once on the labeller's threads (see WorkerPool); tasks
    // must not throw.
    void runInParallel(std::size_t count, const std::function<void(std::size_t)>& task)
    {
        m_workers.run(count, task);
    }

    // The budget that the labeller's tables are counted in (unlimited unless set).
    MemoryBudget& budget() { return m_budget; }
    // Gives every table's memory back; the results of the last label() are gone.
    void releaseMemory();

private:
    struct Stripe;
    void joinStripes();
    void joinStripeBorder(const Stripe& upper, const Stripe& lower);
    void numberParticles();

    std::int32_t m_threadCount;
    std::size_t m_minimumStripePixels;
    std::size_t m_stripesInUse = 0;
    MemoryBudget m_budget; // before the stripes, which give their memory back to it
    // Stripe 0 also holds the labels of all stripes once they are joined.
    std::vector<std::unique_ptr<Stripe>> m_stripes;
    WorkerPool m_workers; // last: its threads stop before the stripes go
};

// One horizontal band of window rows, labelled on its own.
struct RunLabeller::Stripe {
    explicit Stripe(MemoryBudget& budget)
        : runs(budget)
        , rowStart(budget)
        , parent(budget)
        , statistics(budget)
    {
    }

    std::int32_t top = 0; // image rows
    std::int32_t bottom = -1;
    std::uint32_t labelOffset = 0; // of its first label among all stripes' labels
    RunLabellerBuffer<LabelledRun> runs; // row by row, each row closed by an end mark
    RunLabellerBuffer<std::size_t> rowStart; // per row, and one past the last
    RunLabellerBuffer<std::uint32_t> parent; // per provisional label
    // Per provisional label (valid at roots only); in stripe 0, per particle after numbering.
    RunLabellerBuffer<ParticleStatistics> statistics;

    std::int32_t rowCount() const { return bottom - top + 1; }
    std::size_t rowBegin(std::int32_t row) const { return rowStart[std::size_t(row)]; }
    std::size_t rowEnd(std::int32_t row) const { return rowStart[std::size_t(row) + 1] - 1; }

    void label(const ImageData& image, const PixelWindow& window, std::uint64_t invert,
        const BlobScanOrder& order);
    void cutRowIntoRuns(const std::uint8_t* row, const PixelWindow& window, std::uint64_t invert);
    void joinToRowAbove(std::size_t aboveBegin, std::size_t rowBegin, std::int32_t y,
        const BlobScanOrder& order, std::size_t mostLabels);
    void release();
    std::uint32_t findRoot(std::uint32_t label);
    // Joins two distinct roots under the smaller one, which it returns.
    std::uint32_t unite(std::uint32_t a, std::uint32_t b);
};

template <typename Visit> void RunLabeller::forEachRun(Visit&& visit) const
{
    for (std::size_t s = 0; s < m_stripesInUse; ++s)
        forEachRunOfStripe(s, visit);
}

template <typename Visit>
void RunLabeller::forEachRunOfStripe(std::size_t stripeIndex, Visit&& visit) const
{
    const Stripe& stripe = *m_stripes[stripeIndex];
    const LabelledRun* runs = stripe.runs.data();
    for (std::int32_t row = 0; row < stripe.rowCount(); ++row) {
        const std::int32_t y = stripe.top + row;
        const std::size_t end = stripe.rowEnd(row);
        for (std::size_t i = stripe.rowBegin(row); i < end; ++i)
            visit(y, runs[i], stripe.labelOffset + runs[i].label);
    }
}

} // namespace qel
