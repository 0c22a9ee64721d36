#include "imaging/core/detection/BlobAnalyser.h"

#include "imaging/core/detection/MemoryBudget.h"
#include "imaging/core/image/LargeAllocation.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace qel {

namespace {

constexpr std::uint32_t notKept = ~std::uint32_t(0);

} // namespace

using enum BlobAnalyser::ErrorCode;

QelRect BlobAnalyser::wholeImage()
{
    QelRect rect;
    rect.X1(-1);
    rect.Y1(-1);
    rect.X2(-1);
    rect.Y2(-1);
    return rect;
}

BlobAnalyser::ErrorCode BlobAnalyser::checkSettings() const
{
    if (m_minArea < 1)
        return MinAreaBelowOne;
    if (m_minArea >= m_maxArea)
        return MinAreaNotBelowMaxArea;
    if (m_arrange < 0 || m_arrange > 7)
        return ArrangeOutOfRange;
    if (m_objectColor < 0 || m_objectColor > 1)
        return ObjectColorOutOfRange;
    if (m_windowTouch < 0 || m_windowTouch > 1)
        return WindowTouchOutOfRange;
    return Success;
}

void BlobAnalyser::Execute(QelImage& image, std::int32_t& count)
{
    count = 0;
    m_hasResults = false;
    m_rejected = {};
    m_lastError = checkSettings();
    if (m_lastError != Success)
        return;
    const ImageData& data = image.data();
    if (data.bitsPerPixel() != 1) {
        m_lastError = ImageNotTwoLevel;
        return;
    }
    try {
        setUpBudget();
        count = analyse(data);
        m_hasResults = true;
        return;
    } catch (const std::bad_alloc&) {
        m_lastError = MemoryExhausted;
    } catch (const std::length_error&) {
        m_lastError = MemoryExhausted;
    }
    // What was taken for an analysis that could not be finished is better back with the system.
    releaseMemory();
}

// The labeller's tables and ours are counted in the budget as they grow; the store, which a
// collection may share, is weighed before it grows (reserveResults).
void BlobAnalyser::setUpBudget()
{
    MemoryBudget& budget = m_labeller.budget();
    if (m_memoryBudget == 0) {
        budget.followMachine(storeBytes());
        return;
    }
    if (budget.inUse() + storeBytes() > m_memoryBudget)
        releaseMemory(); // kept from a larger image than the budget now allows
    budget.setLimit(m_memoryBudget);
}

// The store's memory, unless a collection holds it too (then the next Execute starts another).
std::uint64_t BlobAnalyser::storeBytes() const
{
    if (!m_store || m_store.use_count() > 1)
        return 0;
    return m_store->results.capacity() * sizeof(BlobResult)
        + m_store->runs.capacity() * sizeof(BlobRun);
}

void BlobAnalyser::releaseMemory()
{
    m_labeller.releaseMemory();
    m_kept.release();
    m_sortKeys.release();
    m_numberOf.release();
    m_cursor.release();
    m_store.reset(); // a collection that holds it keeps it
}

void BlobAnalyser::GetResults(std::int32_t, QelBlobResults& results)
{
    if (m_hasResults)
        results.assign(m_store);
    else
        results.assign(nullptr);
}

std::int32_t BlobAnalyser::analyse(const ImageData& image)
{
    const PixelWindow window = pixelWindowOf(m_window, image.width(), image.height());
    const BlobScanOrder order(m_arrange);
    m_labeller.label(image, window, m_objectColor == 1, order);

    const RejectedCounts rejected = selectKeptParticles(window);
    if (!order.isRasterScan())
        numberInScanOrder();

    // A collection that still holds the previous results keeps them; they are never rewritten.
    if (!m_store || m_store.use_count() > 1)
        m_store = std::make_shared<BlobResultStore>();
    reserveResults(*m_store);
    gatherRuns(*m_store, order);
    m_rejected = rejected;
    ++m_analysesDone;
    return std::int32_t(m_kept.size());
}

BlobAnalyser::Rejection BlobAnalyser::rejectionOf(
    const ParticleStatistics& particle, const PixelWindow& window) const
{
    if (particle.area < std::uint32_t(m_minArea))
        return Rejection::BelowMinimum;
    if (particle.area > std::uint32_t(m_maxArea))
        return Rejection::AboveMaximum;
    if (m_windowTouch == 1) {
        const bool touches = particle.left == window.left || particle.right == window.right
            || particle.top == window.top || particle.bottom == window.bottom;
        if (touches)
            return Rejection::Touching;
    }
    return Rejection::None;
}

// The labeller delivers the particles in raster order, which is already the numbering of
// order 0. Pieces of the particles first count what they keep (and its runs), so that each piece
// then lists its kept particles at its own place; those lists are the pieces of the numbering.
BlobAnalyser::RejectedCounts BlobAnalyser::selectKeptParticles(const PixelWindow& window)
{
    const ParticleStatistics* particles = m_labeller.particles().data();
    const std::size_t particleCount = m_labeller.particles().size();
    const std::size_t pieces = pieceCountOf(particleCount);
    std::vector<RejectedCounts> rejectedOfPiece(pieces);
    m_numberPieces.assign(pieces, NumberPiece {});
    m_labeller.runInParallel(pieces, [&](std::size_t p) {
        NumberPiece& piece = m_numberPieces[p];
        RejectedCounts& rejected = rejectedOfPiece[p];
        for (std::size_t i = particleCount * p / pieces; i < particleCount * (p + 1) / pieces;
             ++i) {
            switch (rejectionOf(particles[i], window)) {
            case Rejection::None:
                piece.numbers += 1;
                piece.runs += particles[i].runCount;
                break;
            case Rejection::BelowMinimum:
                ++rejected.belowMinimum;
                break;
            case Rejection::AboveMaximum:
                ++rejected.aboveMaximum;
                break;
            case Rejection::Touching:
                ++rejected.touching;
                break;
            }
        }
    });
    const std::size_t kept = placeNumberPieces();
    m_kept.resizeForOverwrite(kept);
    m_numberOf.resizeForOverwrite(particleCount);
    m_labeller.runInParallel(pieces, [&](std::size_t p) {
        std::uint32_t number = m_numberPieces[p].firstNumber;
        for (std::size_t i = particleCount * p / pieces; i < particleCount * (p + 1) / pieces;
             ++i) {
            if (rejectionOf(particles[i], window) == Rejection::None) {
                m_kept[number] = std::uint32_t(i);
                m_numberOf[i] = number++;
            } else {
                m_numberOf[i] = notKept;
            }
        }
    });
    RejectedCounts rejected;
    for (const RejectedCounts& piece : rejectedOfPiece) {
        rejected.belowMinimum += piece.belowMinimum;
        rejected.aboveMaximum += piece.aboveMaximum;
        rejected.touching += piece.touching;
    }
    return rejected;
}

// The other orders sort the kept particles by the first key of their scan (keys are distinct
// pixels), and cut the new numbering into even pieces.
void BlobAnalyser::numberInScanOrder()
{
    const ParticleStatistics* particles = m_labeller.particles().data();
    const std::size_t kept = m_kept.size();
    // Sorting the keys with their particle in one word keeps the comparisons off the particle
    // table.
    m_sortKeys.resizeForOverwrite(kept);
    for (std::size_t i = 0; i < kept; ++i)
        m_sortKeys[i] = std::uint64_t(particles[m_kept[i]].firstKey) << 32 | m_kept[i];
    std::sort(m_sortKeys.data(), m_sortKeys.data() + kept);
    const std::size_t pieces = pieceCountOf(kept);
    m_numberPieces.assign(pieces, NumberPiece {});
    m_labeller.runInParallel(pieces, [&](std::size_t p) {
        NumberPiece& piece = m_numberPieces[p];
        piece.numbers = std::uint32_t(kept * (p + 1) / pieces - kept * p / pieces);
        for (std::size_t number = kept * p / pieces; number < kept * (p + 1) / pieces; ++number) {
            const std::uint32_t particle = std::uint32_t(m_sortKeys[number]);
            m_kept[number] = particle;
            m_numberOf[particle] = std::uint32_t(number);
            piece.runs += particles[particle].runCount;
        }
    });
    placeNumberPieces();
}

// Each piece of the numbering starts where the pieces before it end, in the numbers and in the
// results' runs; returns the numbers of all pieces.
std::size_t BlobAnalyser::placeNumberPieces()
{
    std::size_t numbers = 0;
    std::size_t runs = 0;
    for (NumberPiece& piece : m_numberPieces) {
        piece.firstNumber = std::uint32_t(numbers);
        piece.firstRun = std::uint32_t(runs);
        numbers += piece.numbers;
        runs += piece.runs;
    }
    m_keptRuns = runs;
    return numbers;
}

// The results' tables are weighed against the budget before they are allocated. They are sized
// without being written (fillResults writes every record, the gather every run). Those new to
// this Execute and large enough for huge pages are faulted in first, a piece on each of the
// labeller's threads: on one thread the first touch of a large image's runs (50 MB for a
// 4096 x 4096 noise image) took longer than the labelling, and left to the gather, a thread's
// first write to a 2 MiB page waits while the kernel clears it, and every other thread that
// writes to it waits too. Smaller tables are faulted in by the loops that write them, in
// pieces on the threads; faulting them in first cost one more step of the threads than it saved.
void BlobAnalyser::reserveResults(BlobResultStore& store)
{
    const std::uint64_t bytes
        = std::max(store.results.capacity(), m_kept.size()) * sizeof(BlobResult)
        + std::max(store.runs.capacity(), m_keptRuns) * sizeof(BlobRun);
    if (!m_labeller.budget().fits(bytes))
        throw MemoryBudgetExceeded();
    auto faultInFirst = [](const auto& table, std::size_t size) {
        return table.capacity() < size && size * sizeof(table[0]) >= smallestHugeBlock;
    };
    const bool faultInResults = faultInFirst(store.results, m_kept.size());
    const bool faultInRuns = faultInFirst(store.runs, m_keptRuns);
    store.results.reserve(m_kept.size());
    store.runs.reserve(m_keptRuns);
    store.results.resize(m_kept.size());
    store.runs.resize(m_keptRuns);
    if (!faultInResults && !faultInRuns)
        return;
    const std::size_t pieces = m_labeller.stripeCount();
    m_labeller.runInParallel(pieces, [&](std::size_t p) {
        if (faultInResults)
            populateForWrite(
                store.results.data(), store.results.size() * sizeof(BlobResult), p, pieces);
        if (faultInRuns)
            populateForWrite(store.runs.data(), store.runs.size() * sizeof(BlobRun), p, pieces);
    });
}

// Runs go to their particle's slice, within a slice in raster order. On threads, the labeller's
// stripes are taken in bands of neighbouring stripes, one band per thread: each band first
// counts its runs of each kept particle; the counts of the bands above give each band its own
// place in every slice, so that the bands then scatter their runs all at once. (A cursor per
// stripe would cost 4 bytes per kept particle for each of the stripesPerThread stripes of a
// thread.)
void BlobAnalyser::gatherRuns(BlobResultStore& store, const BlobScanOrder& order)
{
    const std::size_t kept = m_kept.size();
    if (kept == 0)
        return;
    // Two more parallel steps cost more than gathering a few runs on this thread.
    constexpr std::size_t fewestRunsForThreads = std::size_t(1) << 16;
    const std::size_t bands
        = m_keptRuns >= fewestRunsForThreads ? m_labeller.threadCountInUse() : 1;
    // Resolved once per label, so that each run costs one look-up; the particles' indices are
    // not needed any more. On threads each band first resolves its own stripes' labels, in the
    // step that counts its runs (one step of the threads less).
    if (bands == 1)
        m_labeller.renumberLabels(m_numberOf.data());
    const std::uint32_t* numberOfLabel = m_labeller.labelNumbers();

    // Row b of the cursors: where band b puts its next run of each kept particle.
    m_cursor.resizeForOverwrite(bands * kept);
    std::uint32_t* cursors = m_cursor.data();
    const std::size_t stripes = m_labeller.stripeCount();
    auto forEachStripeOfBand = [&](std::size_t b, auto&& visit) {
        for (std::size_t s = stripes * b / bands; s < stripes * (b + 1) / bands; ++s)
            visit(s);
    };
    if (bands > 1) {
        m_labeller.runInParallel(bands, [&](std::size_t b) {
            forEachStripeOfBand(
                b, [&](std::size_t s) { m_labeller.renumberLabelsOfStripe(s, m_numberOf.data()); });
            std::uint32_t* counts = cursors + b * kept;
            std::fill_n(counts, kept, 0u);
            // The count needs only each run's label, not its columns from the image.
            forEachStripeOfBand(b, [&](std::size_t s) {
                m_labeller.forEachRunLabelOfStripe(s, [&](std::uint32_t label) {
                    const std::uint32_t number = numberOfLabel[label];
                    if (number != notKept)
                        ++counts[number];
                });
            });
        });
    }
    m_labeller.runInParallel(m_numberPieces.size(),
        [&](std::size_t p) { fillResults(store, order, m_numberPieces[p], bands); });

    BlobRun* out = store.runs.data();
    auto scatter = [&](std::uint32_t* cursor) {
        return [out, cursor, numberOfLabel](
                   std::int32_t y, const LabelledRun& run, std::uint32_t label) {
            const std::uint32_t number = numberOfLabel[label];
            if (number != notKept)
                out[cursor[number]++] = BlobRun {y, run.first, run.last};
        };
    };
    if (bands == 1) {
        m_labeller.forEachRun(scatter(cursors));
        return;
    }
    m_labeller.runInParallel(bands, [&](std::size_t b) {
        forEachStripeOfBand(b,
            [&](std::size_t s) { m_labeller.forEachRunOfStripe(s, scatter(cursors + b * kept)); });
    });
}

// The results of one piece of the numbering, and where each stripe's runs of them go: the
// counts of the stripes above, walked a block of numbers at a time so that every stripe's row
// of the cursors is read and written in order.
void BlobAnalyser::fillResults(BlobResultStore& store, const BlobScanOrder& order,
    const NumberPiece& piece, std::size_t stripes)
{
    const ParticleStatistics* particles = m_labeller.particles().data();
    const std::size_t kept = m_kept.size();
    std::uint32_t* cursors = m_cursor.data();
    constexpr std::size_t block = 256;
    std::uint32_t next[block];
    std::uint32_t firstRun = piece.firstRun;
    const std::size_t end = std::size_t(piece.firstNumber) + piece.numbers;
    for (std::size_t begin = piece.firstNumber; begin < end; begin += block) {
        const std::size_t blockEnd = std::min(end, begin + block);
        for (std::size_t number = begin; number < blockEnd; ++number) {
            const ParticleStatistics& p = particles[m_kept[number]];
            BlobResult& r = store.results[number];
            r.area = double(p.area);
            r.left = p.left;
            r.top = p.top;
            r.right = p.right;
            r.bottom = p.bottom;
            r.centroidX = double(p.sumOfDoubleX) / (2.0 * double(p.area));
            r.centroidY = double(p.sumOfY) / double(p.area);
            order.pixelOfKey(p.firstKey, r.seedX, r.seedY);
            r.firstRun = firstRun;
            r.runCount = p.runCount;
            next[number - begin] = firstRun;
            firstRun += p.runCount;
        }
        if (stripes == 1) {
            std::copy_n(next, blockEnd - begin, cursors + begin);
            continue;
        }
        for (std::size_t s = 0; s < stripes; ++s) {
            std::uint32_t* row = cursors + s * kept;
            for (std::size_t number = begin; number < blockEnd; ++number) {
                const std::uint32_t count = row[number];
                row[number] = next[number - begin];
                next[number - begin] += count;
            }
        }
    }
}

// Cuts `count` items into one piece per stripe of the last labelling, none smaller than 512
// items (one piece when small): a thread that is already watching for work takes a piece in well
// under a microsecond, and a piece of the results with its cursors costs about 16 ns per
// particle (the stripes' counts come from the other processors' caches). In the first analyses
// the labeller's threads sleep between the steps (see WorkerPool), and waking them costs 50 to
// 200 microseconds a step: there a piece is no smaller than 16,384 items.
std::size_t BlobAnalyser::pieceCountOf(std::size_t count) const
{
    constexpr std::size_t analysesWithSleepingThreads = 2;
    const std::size_t smallestPiece
        = m_analysesDone < analysesWithSleepingThreads ? std::size_t(1) << 14 : 512;
    return std::clamp<std::size_t>(count / smallestPiece, 1, m_labeller.stripeCount());
}

} // namespace qel
