#pragma once

#include "imaging/core/QelBlob.h"
#include "imaging/core/detection/RunLabeller.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

// The blob (particle) analyser.
//
// Particles are the 8-connected sets of object pixels (ObjectColor 0: black, 1: white) inside
// the window of SetWindow (all -1: the whole image; otherwise the pixels whose centres lie in
// the rectangle, clipped to the image; a rectangle outside the image finds nothing). A
// particle's area is its number of pixels; holes are not part of it. Execute keeps the
// particles with MinArea <= area <= MaxArea; with WindowTouch 1 it also leaves out every
// particle with a pixel on the first or last row or column of the clipped window. The kept
// particles are numbered by the first of their pixels that the Arrange order's scan meets (see
// BlobScanOrder); each result carries its area, bounding box, centroid, that first pixel (seed)
// and its runs, in raster order, for the display.
//
// Settings take any value when written and are checked by Execute. Defaults: WindowTouch 0,
// ObjectColor 0, Arrange 0, MinArea 1, MaxArea 2147483647, window all -1.
//
// GetResults shares the store of the last Execute with the collection (no copy); the collection
// keeps it alive as long as it holds it. The analyser keeps its working buffers and that store
// for the next Execute, and starts a new store only while a collection still holds the old one.
// No label image is made: the extra memory of Execute grows with the number of runs and
// particles (and one index per window row), not with the number of pixels.
//
// Memory budget: Execute never holds more than its budget (setMemoryBudget; by default what the
// analyser already holds plus what the machine has available, see availableMemoryBytes, asked
// when an Execute first needs more memory than it holds). It counts the runs of the window first
// (one read of the image) and every table before it is allocated: the runs take 12 bytes each, a
// provisional label 44 (at most one per run: each run that touches no run above it in its
// stripe), the numbering up to 16 bytes per particle and 4 per kept particle and thread, and the
// results 56
// bytes per kept particle and 12 per kept run. An image that would need more fails with
// MemoryExhausted before that memory is taken, instead of being stopped by the kernel's
// out-of-memory killer; the analyser then gives back all its working memory. Below the budget the
// results do not depend on it.
//
// Execute is called from one thread. For large windows it labels stripes of the window, and
// selects, numbers and gathers the particles in pieces, on worker threads of its own (see
// setStriping), whose work has all finished when it returns (after a few Executes they watch
// for the next one for a fraction of a millisecond before they sleep, see WorkerPool); the
// results are the same as on one thread.
//
// Error codes (GetLastError; the code of the last Execute, 0 before the first). When several
// apply, the first in this list is reported. After any failure Execute sets count to 0 and
// GetResults gives an empty collection; an analysis that keeps nothing is no failure.
class BlobAnalyser final : public QelBlob {
public:
    enum class ErrorCode : std::int32_t {
        Success = 0,
        MinAreaBelowOne = -1, // MinArea < 1
        MinAreaNotBelowMaxArea = -2, // MinArea >= MaxArea
        ArrangeOutOfRange = -3, // Arrange outside 0..7
        ObjectColorOutOfRange = -4, // ObjectColor outside 0..1
        WindowTouchOutOfRange = -5, // WindowTouch outside 0..1
        ImageNotTwoLevel = -6, // the image's BitsPerPixel is not 1
        MemoryExhausted = -7, // the working buffers or the results could not grow, or would
                              // not fit the memory budget
    };
    // The number that GetLastError reports for a code.
    static constexpr std::int32_t codeOf(ErrorCode code) { return static_cast<std::int32_t>(code); }

    void WindowTouch(std::int32_t value) override { m_windowTouch = value; }
    void ObjectColor(std::int32_t value) override { m_objectColor = value; }
    void Arrange(std::int32_t value) override { m_arrange = value; }
    void MinArea(std::int32_t value) override { m_minArea = value; }
    void MaxArea(std::int32_t value) override { m_maxArea = value; }
    void SetWindow(const QelRect& rect) override { m_window = rect; }
    // Never throws; failures are reported through GetLastError.
    void Execute(QelImage& image, std::int32_t& count) override;
    void GetLastError(std::int32_t& code) override { code = codeOf(m_lastError); }
    // The reserved first argument is ignored.
    void GetResults(std::int32_t reserved, QelBlobResults& results) override;

    // Not part of QelBlob: how Execute may split large windows into stripes labelled in
    // parallel (see RunLabeller::setStriping; threadCount 1 keeps it on the calling thread).
    // The results do not depend on it.
    void setStriping(std::int32_t threadCount, std::size_t minimumStripePixels)
    {
        m_labeller.setStriping(threadCount, minimumStripePixels);
    }

    // Not part of QelBlob: the most bytes that Execute may hold at a time, its working tables
    // and results together (see Memory budget above); 0, the default, stands for what the
    // machine has available at each Execute. Results that a collection still holds from an
    // earlier Execute are not counted.
    void setMemoryBudget(std::uint64_t bytes) { m_memoryBudget = bytes; }

    // The particles of the window that the last Execute left out (also through QelBlob's
    // rejectedByReason), by the first reason that applies in this order: an area below
    // MinArea, an area above MaxArea, a pixel on the window's edge (with WindowTouch 1). All 0
    // before the first Execute and after a failed one. Kept plus rejected is every particle of
    // the window.
    using RejectedCounts = BlobRejections;
    const RejectedCounts& rejected() const { return m_rejected; }
    std::optional<BlobRejections> rejectedByReason() const override { return m_rejected; }

private:
    ErrorCode checkSettings() const;
    void setUpBudget();
    std::uint64_t storeBytes() const;
    void releaseMemory();
    std::int32_t analyse(const ImageData& image);
    enum class Rejection { None, BelowMinimum, AboveMaximum, Touching };
    Rejection rejectionOf(const ParticleStatistics& particle, const PixelWindow& window) const;
    // A piece of the numbering, for the threads: numbers firstNumber .. firstNumber + numbers - 1,
    // whose runs start at firstRun in the results.
    struct NumberPiece {
        std::uint32_t firstNumber = 0;
        std::uint32_t numbers = 0;
        std::uint32_t firstRun = 0;
        std::uint32_t runs = 0;
    };
    RejectedCounts selectKeptParticles(const PixelWindow& window);
    void numberInScanOrder();
    std::size_t placeNumberPieces();
    void reserveResults(BlobResultStore& store);
    void gatherRuns(BlobResultStore& store, const BlobScanOrder& order);
    void fillResults(BlobResultStore& store, const BlobScanOrder& order, const NumberPiece& piece,
        std::size_t stripes);
    // How many pieces to cut `count` items into for the labeller's threads.
    std::size_t pieceCountOf(std::size_t count) const;

    std::int32_t m_windowTouch = 0;
    std::int32_t m_objectColor = 0;
    std::int32_t m_arrange = 0;
    std::int32_t m_minArea = 1;
    std::int32_t m_maxArea = 2147483647;
    QelRect m_window = wholeImage();
    std::uint64_t m_memoryBudget = 0;

    ErrorCode m_lastError = ErrorCode::Success;
    RejectedCounts m_rejected;
    bool m_hasResults = false;
    std::shared_ptr<BlobResultStore> m_store;

    // The tables below are counted in the labeller's budget, which outlives them.
    RunLabeller m_labeller;
    RunLabellerBuffer<std::uint32_t> m_kept {m_labeller.budget()}; // particles, numbering order
    // First key and particle index, for sorting.
    RunLabellerBuffer<std::uint64_t> m_sortKeys {m_labeller.budget()};
    // Per particle: its number, or notKept.
    RunLabellerBuffer<std::uint32_t> m_numberOf {m_labeller.budget()};
    // Per band of stripes (one band per thread) and kept particle: where the band's next run of
    // the particle goes.
    RunLabellerBuffer<std::uint32_t> m_cursor {m_labeller.budget()};
    std::vector<NumberPiece> m_numberPieces; // at most one per stripe
    std::size_t m_keptRuns = 0; // the runs of all kept particles
    std::uint64_t m_analysesDone = 0;

    static QelRect wholeImage();
};

} // namespace qel
