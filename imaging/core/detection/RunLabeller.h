#pragma once

#include "imaging/core/QelRect.h"
#include "imaging/core/detection/BlobScanOrder.h"
#include "imaging/core/detection/RunCensus.h"
#include "imaging/core/detection/RunLabellerBuffer.h"
#include "imaging/core/detection/TwoLevelRows.h"
#include "imaging/core/detection/WorkerPool.h"
#include "imaging/core/image/ImageData.h"

#include <atomic>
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
    std::uint32_t label = 0;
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
// Large windows are cut into horizontal stripes labelled in parallel, a few per thread, each
// taken by whichever thread is free (threads kept from one call to the next). Each stripe's labels
// have their own range of the one label table, the ranges in stripe order (which keeps "smaller
// label = earlier in raster order"), and the runs on each side of every stripe border are joined
// like two rows afterwards (in a tree of pairs of joined neighbours, by the task that finishes
// the second of a pair, inside the labelling's step on the threads). Then
// the roots are numbered in raster order of their first run, and each provisional label is resolved
// to the index of its particle, in pieces on the threads.
//
// Memory grows with the number of runs and provisional labels (plus one index per window row),
// never with the number of pixels. Before labelling, each stripe counts its runs, the runs that
// will open a label and its widest row (RunCensus, about one read of its rows); the tables are
// then sized once at exactly that: a label per run (4 bytes), a parent and the statistics per
// provisional label, and two rows of runs per thread. A run's columns are found in the image
// again when its runs are visited: where runs are few per word, each run's first column is kept
// (16 bits: no image is 65,536 pixels wide) and its end is found with one count-trailing-zeros;
// where they are many (noise), the rows are cut into runs again, which then costs less than a
// look-up per run. Against a table of whole runs (12 bytes), 6 to 8 bytes per run of memory
// (and of fresh pages on a first call) are spared.
// Every table is counted in budget() before it is allocated, so that an image with more runs
// than the budget allows fails with MemoryBudgetExceeded before the memory is taken. The
// buffers are kept from one call to the next (and stay counted in the budget).
class RunLabeller {
public:
    RunLabeller();
    ~RunLabeller();
    RunLabeller(const RunLabeller&) = delete;
    RunLabeller& operator=(const RunLabeller&) = delete;

    // Up to threadCount threads (1: none), none of them given fewer than minimumStripePixels
    // pixels; each thread's share of the rows is cut into stripesPerThread stripes. Defaults: the
    // machine's hardware threads, and 2^20 pixels.
    void setStriping(std::int32_t threadCount, std::size_t minimumStripePixels);
    // The stripes are picked up by whichever thread is free: with one stripe per thread, a
    // single thread that is slower than the others (its processor shared with another process)
    // or late to start made every parallel step take two stripes' time.
    static constexpr std::size_t stripesPerThread = 3;

    // Labels the object pixels (white when objectIsWhite, else black) of a BitsPerPixel 1 image
    // inside the window (inclusive bounds, inside the image; an empty window finds nothing).
    // The image must stay alive and unchanged while the runs are visited (forEachRun).
    // Throws std::bad_alloc when memory runs out, MemoryBudgetExceeded (one) when the budget
    // does not cover it; there are then no stripes and no runs to visit.
    void label(const ImageData& image, const PixelWindow& window, bool objectIsWhite,
        const BlobScanOrder& order);

    // The particles, in raster order of their first pixel.
    const RunLabellerBuffer<ParticleStatistics>& particles() const { return m_statistics; }
    // The provisional labels (all stripes), and the index into particles() of each one's
    // particle.
    std::size_t labelCount() const { return m_parent.size(); }
    std::uint32_t particleOfLabel(std::uint32_t label) const { return m_parent[label]; }
    // For a caller that numbers the particles its own way: replaces each label's particle index
    // i by numberOf[i] (in pieces on the threads), which particleOfLabel gives from then on
    // (no longer an index into particles()); returns that table of numbers per label. Saves a
    // table of one number per label.
    const std::uint32_t* renumberLabels(const std::uint32_t* numberOf);
    // The same for the labels of one stripe alone (they are the only labels that its runs
    // carry), for a caller that visits the runs stripe by stripe on the threads and renumbers
    // each stripe's labels in the same task: every label is renumbered once all stripes' are,
    // and labelNumbers() is then the table that renumberLabels returns.
    void renumberLabelsOfStripe(std::size_t stripe, const std::uint32_t* numberOf);
    const std::uint32_t* labelNumbers() const { return m_parent.data(); }

    // Calls visit(y, run, label) for every run, in raster order, with its provisional label
    // (run.label is the same), reading the image of the last label() again for the runs' ends.
    template <typename Visit> void forEachRun(Visit&& visit) const;
    // The stripes of the last label(), at least one unless it failed; and the same for the
    // runs of one of them (stripes follow one another in raster order).
    std::size_t stripeCount() const { return m_stripesInUse; }
    // The threads that the last label() shared its stripes among (at least one, at most
    // stripeCount()).
    std::size_t threadCountInUse() const { return m_threadsInUse; }
    template <typename Visit> void forEachRunOfStripe(std::size_t stripe, Visit&& visit) const;
    // Calls visit(label) for every run of one stripe, in raster order, with its provisional
    // label: the labels alone, without reading the image again for the runs' columns.
    template <typename Visit> void forEachRunLabelOfStripe(std::size_t stripe, Visit&& visit) const;
    // Calls task(0) .. task(count - 1) at once on the threads that the last label() used (see
    // WorkerPool); tasks must not throw.
    void runInParallel(std::size_t count, const std::function<void(std::size_t)>& task)
    {
        m_workers.run(count, task, m_threadsInUse);
    }

    // The budget that the labeller's tables are counted in (unlimited unless set).
    MemoryBudget& budget() { return m_budget; }
    // Gives every table's memory back; the results of the last label() are gone.
    void releaseMemory();

private:
    struct Stripe;
    struct RunTables;
    struct RowPair;
    class LabelForest;
    // forEachRunOfStripe where the first columns are kept.
    template <typename Visit> void visitRunsOfStripe(const Stripe& stripe, Visit& visit) const;
    // The count, the tables and the labelling of the stripes that label() has laid out over a
    // window that is not empty.
    void labelStripes(
        const ImageData& image, const PixelWindow& window, const BlobScanOrder& order);
    void reserveTables();
    // After stripe `stripe` is labelled (rows: its task's pair), joins the borders that the
    // task finishing it is the last to reach (see the definition).
    void joinUpFrom(std::size_t stripe, RowPair& rows);
    void joinStripeBorder(const Stripe& upper, const Stripe& lower, RowPair& rows);
    // Cuts window row y again into `into`, with the labels that its runs were given.
    void cutLabelledRow(std::int32_t y, RunLabellerBuffer<LabelledRun>& into) const;
    // A free pair of rows, waiting for one while every pair is taken (a thread of the pool's
    // last run may still be leaving it); and giving it back.
    RowPair& takeRowPair();
    void giveBack(RowPair& rows);
    void numberParticles();
    // Labels begin .. end - 1: particle index i becomes numberOf[i].
    void renumberLabelRange(std::size_t begin, std::size_t end, const std::uint32_t* numberOf);
    void numberParticlesInOnePass();
    // How many pieces to cut `count` labels into for the threads.
    std::size_t labelPiecesOf(std::size_t count) const;

    std::int32_t m_threadCount;
    std::size_t m_minimumStripePixels;
    std::size_t m_stripesInUse = 0;
    std::size_t m_threadsInUse = 0;
    // What the last label() read, for visiting its runs.
    const ImageData* m_image = nullptr;
    PixelWindow m_window;
    std::uint64_t m_invert = 0;
    MemoryBudget m_budget; // before the tables, which give their memory back to it
    // Every run's provisional label, in raster order (stripe after stripe); where the runs are
    // few per word (m_keepsFirsts), also its first column less the window's left one. Per
    // window row the index of its first run, and one past the last.
    RunLabellerBuffer<std::uint32_t> m_runLabels {m_budget};
    bool m_keepsFirsts = false;
    static_assert(ImageData::maxSide <= 1 << 16, "a window's columns must fit in 16 bits");
    RunLabellerBuffer<std::uint16_t> m_runFirsts {m_budget};
    RunLabellerBuffer<std::uint32_t> m_rowStart {m_budget};
    // Per provisional label: its parent in the union-find forest; after numbering, the index
    // of its particle.
    RunLabellerBuffer<std::uint32_t> m_parent {m_budget};
    // Per provisional label (valid at roots only); after numbering, per particle.
    RunLabellerBuffer<ParticleStatistics> m_statistics {m_budget};
    std::vector<std::unique_ptr<Stripe>> m_stripes;
    std::vector<std::unique_ptr<RowPair>> m_rowPairs; // one per thread in use at the most
    std::vector<std::size_t> m_rootsOfPiece; // for numberParticles, kept for the next call
    // Per stripe border (indexed by the stripe above it): how many of the two groups that it
    // joins have been finished by their tasks.
    std::vector<std::atomic<std::uint32_t>> m_borderArrivals;
    WorkerPool m_workers; // last: its threads stop before the tables go
};

// One horizontal band of window rows, labelled on its own in its ranges of the tables.
struct RunLabeller::Stripe {
    std::int32_t top = 0; // image rows
    std::int32_t bottom = -1;
    RunCensus census;
    std::size_t firstRun = 0; // its range of the run tables
    std::uint32_t firstLabel = 0; // its range of the label tables

    std::int32_t rowCount() const { return bottom - top + 1; }

    void label(const ImageData& image, const WindowRowWords& words, const BlobScanOrder& order,
        const RunTables& tables, LabelForest& forest, RowPair& rows);
};

// Two rows of runs, each closed by an end mark: the row being cut and the one above it while a
// stripe is labelled, the rows on each side of a border while it is joined. Only a task that
// runs needs them, so there is one pair per thread, not per stripe: each task takes a free pair
// and gives it back when it returns.
struct RunLabeller::RowPair {
    explicit RowPair(MemoryBudget& budget)
        : rows {RunLabellerBuffer<LabelledRun>(budget), RunLabellerBuffer<LabelledRun>(budget)}
    {
    }
    RunLabellerBuffer<LabelledRun> rows[2];
    std::atomic<bool> taken {false};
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
    if (stripe.rowCount() <= 0) // an empty window has no words to mask
        return;
    if (m_keepsFirsts) {
        visitRunsOfStripe(stripe, visit);
    } else {
        const WindowRowWords words(m_window, m_invert);
        const std::uint32_t* label = m_runLabels.data() + stripe.firstRun;
        for (std::int32_t y = stripe.top; y <= stripe.bottom; ++y) {
            forEachRunOfRow(m_image->row(y), words, [&](std::int32_t first, std::int32_t last) {
                const LabelledRun run {first, last, *label++};
                visit(y, run, run.label);
            });
        }
    }
}

template <typename Visit>
void RunLabeller::forEachRunLabelOfStripe(std::size_t stripeIndex, Visit&& visit) const
{
    const std::size_t begin = m_stripes[stripeIndex]->firstRun;
    const std::size_t end = stripeIndex + 1 < m_stripesInUse ? m_stripes[stripeIndex + 1]->firstRun
                                                             : m_runLabels.size();
    const std::uint32_t* labels = m_runLabels.data();
    for (std::size_t i = begin; i < end; ++i)
        visit(labels[i]);
}

template <typename Visit>
void RunLabeller::visitRunsOfStripe(const Stripe& stripe, Visit& visit) const
{
    const WindowRowWords words(m_window, m_invert);
    const std::uint32_t* labels = m_runLabels.data();
    const std::uint16_t* firsts = m_runFirsts.data();
    const std::uint32_t* rowStart = m_rowStart.data();
    for (std::int32_t y = stripe.top; y <= stripe.bottom; ++y) {
        const std::uint8_t* row = m_image->row(y);
        const std::size_t windowRow = std::size_t(y - m_window.top);
        const std::size_t end = rowStart[windowRow + 1];
        for (std::size_t i = rowStart[windowRow]; i < end; ++i) {
            const std::int32_t first = m_window.left + std::int32_t(firsts[i]);
            const LabelledRun run {first, words.lastOfRunFrom(row, first), labels[i]};
            visit(y, run, run.label);
        }
    }
}

} // namespace qel
