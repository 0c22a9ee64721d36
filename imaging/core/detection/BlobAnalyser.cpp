#include "imaging/core/detection/BlobAnalyser.h"

#include "imaging/core/detection/MemoryBudget.h"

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
    m_numberOfLabel.release();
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

    const auto& particles = m_labeller.particles();
    m_kept.clear();
    m_kept.reserveMore(particles.size(), particles.size());
    RejectedCounts rejected;
    for (std::uint32_t i = 0; i < particles.size(); ++i) {
        switch (rejectionOf(particles[i], window)) {
        case Rejection::None:
            m_kept.appendReserved() = i;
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
    numberKeptParticles(order);

    // A collection that still holds the previous results keeps them; they are never rewritten.
    if (!m_store || m_store.use_count() > 1)
        m_store = std::make_shared<BlobResultStore>();
    reserveResults(*m_store);
    fillResults(*m_store, order);
    gatherRuns(*m_store);
    m_rejected = rejected;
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
// order 0; the other orders sort by the first key of their scan (keys are distinct pixels).
void BlobAnalyser::numberKeptParticles(const BlobScanOrder& order)
{
    const auto& particles = m_labeller.particles();
    if (!order.isRasterScan()) {
        // Sorting the keys with their particle in one word keeps the comparisons off the
        // particle table.
        m_sortKeys.resizeForOverwrite(m_kept.size());
        for (std::size_t i = 0; i < m_kept.size(); ++i)
            m_sortKeys[i] = std::uint64_t(particles[m_kept[i]].firstKey) << 32 | m_kept[i];
        std::sort(m_sortKeys.data(), m_sortKeys.data() + m_sortKeys.size());
        for (std::size_t i = 0; i < m_kept.size(); ++i)
            m_kept[i] = std::uint32_t(m_sortKeys[i]);
    }
    m_numberOf.resizeForOverwrite(particles.size());
    std::fill_n(m_numberOf.data(), particles.size(), notKept);
    for (std::uint32_t number = 0; number < m_kept.size(); ++number)
        m_numberOf[m_kept[number]] = number;
}

// The results' tables are weighed against the budget before they are allocated.
void BlobAnalyser::reserveResults(BlobResultStore& store)
{
    const auto& particles = m_labeller.particles();
    std::size_t runs = 0;
    for (std::size_t number = 0; number < m_kept.size(); ++number)
        runs += particles[m_kept[number]].runCount;
    const std::uint64_t bytes
        = std::max(store.results.capacity(), m_kept.size()) * sizeof(BlobResult)
        + std::max(store.runs.capacity(), runs) * sizeof(BlobRun);
    if (!m_labeller.budget().fits(bytes))
        throw MemoryBudgetExceeded();
    store.results.reserve(m_kept.size());
    store.runs.reserve(runs);
}

void BlobAnalyser::fillResults(BlobResultStore& store, const BlobScanOrder& order)
{
    const auto& particles = m_labeller.particles();
    store.results.resize(m_kept.size());
    std::uint32_t firstRun = 0;
    for (std::size_t number = 0; number < m_kept.size(); ++number) {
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
        firstRun += p.runCount;
    }
    store.runs.resize(firstRun);
}

// Runs go to their particle's slice, within a slice in raster order. With stripes, each stripe
// first counts its runs of each kept particle; the counts of the stripes above give each stripe
// its own place in every slice, so that the stripes then scatter their runs all at once.
void BlobAnalyser::gatherRuns(BlobResultStore& store)
{
    const std::size_t kept = m_kept.size();
    if (kept == 0)
        return;
    // Waking the threads twice more costs more than gathering a few runs on this one.
    constexpr std::size_t fewestRunsForThreads = std::size_t(1) << 16;
    const std::size_t stripes
        = store.runs.size() >= fewestRunsForThreads ? m_labeller.stripeCount() : 1;
    // Resolved once per label, so that each run costs one look-up.
    m_numberOfLabel.resizeForOverwrite(m_labeller.labelCount());
    inParallelChunks(m_numberOfLabel.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t label = begin; label < end; ++label)
            m_numberOfLabel[label] = m_numberOf[m_labeller.particleOfLabel(std::uint32_t(label))];
    });
    const std::uint32_t* numberOfLabel = m_numberOfLabel.data();

    // Row s of the cursors: where stripe s puts its next run of each kept particle.
    m_cursor.resizeForOverwrite(stripes * kept);
    std::uint32_t* cursors = m_cursor.data();
    if (stripes > 1) {
        m_labeller.runInParallel(stripes, [&](std::size_t s) {
            std::uint32_t* counts = cursors + s * kept;
            std::fill_n(counts, kept, 0u);
            m_labeller.forEachRunOfStripe(
                s, [&](std::int32_t, const LabelledRun&, std::uint32_t label) {
                    const std::uint32_t number = numberOfLabel[label];
                    if (number != notKept)
                        ++counts[number];
                });
        });
    }
    inParallelChunks(kept, [&](std::size_t begin, std::size_t end) {
        for (std::size_t number = begin; number < end; ++number) {
            std::uint32_t next = store.results[number].firstRun;
            for (std::size_t s = 0; s < stripes; ++s) {
                const std::uint32_t count = stripes > 1 ? cursors[s * kept + number] : 0;
                cursors[s * kept + number] = next;
                next += count;
            }
        }
    });

    BlobRun* out = store.runs.data();
    auto scatter = [&](std::uint32_t* cursor) {
        return [out, cursor, numberOfLabel](
                   std::int32_t y, const LabelledRun& run, std::uint32_t label) {
            const std::uint32_t number = numberOfLabel[label];
            if (number != notKept)
                out[cursor[number]++] = BlobRun {y, run.first, run.last};
        };
    };
    if (stripes == 1) {
        m_labeller.forEachRun(scatter(cursors));
        return;
    }
    m_labeller.runInParallel(stripes,
        [&](std::size_t s) { m_labeller.forEachRunOfStripe(s, scatter(cursors + s * kept)); });
}

// Cuts [0, count) into one piece per stripe of the last labelling (one piece when small) and
// hands the pieces to the labeller's threads.
template <typename Work> void BlobAnalyser::inParallelChunks(std::size_t count, Work&& work)
{
    constexpr std::size_t smallestPiece = 1 << 14;
    const std::size_t pieces
        = std::clamp<std::size_t>(count / smallestPiece, 1, m_labeller.stripeCount());
    m_labeller.runInParallel(
        pieces, [&](std::size_t p) { work(count * p / pieces, count * (p + 1) / pieces); });
}

} // namespace qel
