#include "imaging/core/detection/RunLabeller.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <thread>

namespace qel {

namespace {

void addRun(
    ParticleStatistics& s, std::int32_t y, std::int32_t first, std::int32_t last, std::uint32_t key)
{
    const std::int64_t length = last - first + 1;
    s.area += std::uint32_t(length);
    s.runCount += 1;
    s.firstKey = std::min(s.firstKey, key);
    s.left = std::min(s.left, first);
    s.right = std::max(s.right, last);
    s.bottom = y; // rows come top to bottom, so this row is the lowest so far
    s.sumOfDoubleX += std::int64_t(first + last) * length;
    s.sumOfY += std::int64_t(y) * length;
}

ParticleStatistics statisticsOfRun(
    std::int32_t y, std::int32_t first, std::int32_t last, std::uint32_t key)
{
    const std::int64_t length = last - first + 1;
    ParticleStatistics s;
    s.area = std::uint32_t(length);
    s.runCount = 1;
    s.firstKey = key;
    s.left = first;
    s.top = y;
    s.right = last;
    s.bottom = y;
    s.sumOfDoubleX = std::int64_t(first + last) * length;
    s.sumOfY = std::int64_t(y) * length;
    return s;
}

void mergeInto(ParticleStatistics& into, const ParticleStatistics& from)
{
    into.area += from.area;
    into.runCount += from.runCount;
    into.firstKey = std::min(into.firstKey, from.firstKey);
    into.left = std::min(into.left, from.left);
    into.top = std::min(into.top, from.top);
    into.right = std::max(into.right, from.right);
    into.bottom = std::max(into.bottom, from.bottom);
    into.sumOfDoubleX += from.sumOfDoubleX;
    into.sumOfY += from.sumOfY;
}

// Closes every row of runs (and stands for the empty row above a stripe's first one), so that
// the joining loops stop at a row's end without a bound check: no run reaches it.
constexpr LabelledRun rowEndMark {1 << 30, 1 << 30, 0};
const LabelledRun noRowAbove[1] = {rowEndMark};

} // namespace

// Where the stripes write what they keep of their runs (see RunLabeller's tables).
struct RunLabeller::RunTables {
    std::uint32_t* labels;
    std::uint16_t* firsts; // null when they are not kept
    std::uint32_t* rowStart; // indexed by window row
    std::int32_t left; // the window's
    std::int32_t top;
};

// The union-find forest over the label tables. The stripes work in it at once, each only on
// the labels of its own range.
class RunLabeller::LabelForest {
public:
    LabelForest(std::uint32_t* parent, ParticleStatistics* statistics)
        : m_parent(parent)
        , m_statistics(statistics)
    {
    }

    std::uint32_t open(const ParticleStatistics& first, std::uint32_t label)
    {
        m_parent[label] = label;
        m_statistics[label] = first;
        return label;
    }
    ParticleStatistics& statisticsOf(std::uint32_t root) { return m_statistics[root]; }

    std::uint32_t findRoot(std::uint32_t label)
    {
        std::uint32_t* up = m_parent;
        while (up[label] != label) {
            up[label] = up[up[label]]; // path halving
            label = up[label];
        }
        return label;
    }
    // Joins two distinct roots under the smaller one, which it returns.
    std::uint32_t unite(std::uint32_t a, std::uint32_t b)
    {
        const std::uint32_t kept = std::min(a, b);
        const std::uint32_t joined = std::max(a, b);
        m_parent[joined] = kept;
        mergeInto(m_statistics[kept], m_statistics[joined]);
        return kept;
    }

private:
    std::uint32_t* m_parent;
    ParticleStatistics* m_statistics;
};

RunLabeller::RunLabeller()
    : m_threadCount(std::clamp(std::int32_t(std::thread::hardware_concurrency()), 1, 16))
    , m_minimumStripePixels(std::size_t(1) << 20)
{
}

RunLabeller::~RunLabeller() = default;

void RunLabeller::releaseMemory()
{
    m_runLabels.release();
    m_runFirsts.release();
    m_rowStart.release();
    m_parent.release();
    m_statistics.release();
    m_rowPairs.clear();
    m_stripesInUse = 0;
}

void RunLabeller::setStriping(std::int32_t threadCount, std::size_t minimumStripePixels)
{
    m_threadCount = std::max(threadCount, 1);
    m_minimumStripePixels = std::max<std::size_t>(minimumStripePixels, 1);
}

void RunLabeller::label(const ImageData& image, const PixelWindow& window, bool objectIsWhite,
    const BlobScanOrder& order)
{
    const std::int32_t rows = window.isEmpty() ? 0 : window.bottom - window.top + 1;
    const std::size_t pixels
        = window.isEmpty() ? 0 : std::size_t(rows) * std::size_t(window.right - window.left + 1);
    const std::size_t threads = std::max<std::size_t>(1,
        std::min({pixels / m_minimumStripePixels, std::size_t(m_threadCount), std::size_t(rows)}));
    const std::size_t stripeCount
        = threads == 1 ? 1 : std::min(threads * stripesPerThread, std::size_t(rows));
    m_threadsInUse = threads;
    while (m_stripes.size() < stripeCount)
        m_stripes.push_back(std::make_unique<Stripe>());
    m_stripesInUse = stripeCount;
    m_image = &image;
    m_window = window;
    m_invert = objectIsWhite ? 0 : ~std::uint64_t(0);
    for (std::size_t s = 0; s < stripeCount; ++s) {
        Stripe& stripe = *m_stripes[s];
        stripe.top = window.top + std::int32_t(std::size_t(rows) * s / stripeCount);
        stripe.bottom = window.top + std::int32_t(std::size_t(rows) * (s + 1) / stripeCount) - 1;
        stripe.census = RunCensus {};
    }
    try {
        if (rows == 0) {
            reserveTables();
            return;
        }
        labelStripes(image, window, order);
    } catch (...) {
        m_stripesInUse = 0; // nothing half made is left to be visited
        throw;
    }
}

void RunLabeller::labelStripes(
    const ImageData& image, const PixelWindow& window, const BlobScanOrder& order)
{
    const std::size_t stripeCount = m_stripesInUse;
    const WindowRowWords words(window, m_invert);
    auto inStripes = [&](auto&& work) {
        if (stripeCount == 1)
            work(std::size_t(0));
        else
            m_workers.run(stripeCount, work, m_threadsInUse);
    };
    inStripes([&](std::size_t s) {
        Stripe& stripe = *m_stripes[s];
        stripe.census = runCensusOf(image, stripe.top, stripe.rowCount(), words);
    });
    reserveTables();
    // Tables new to this call and on huge pages are mapped a piece per task before the stripes
    // write them: left to the labelling, each first write to a 2 MiB page waits while the kernel
    // clears it, and so does every other stripe that writes to the same page.
    auto eachTable
        = [&](auto&& act) { act(m_runLabels), act(m_runFirsts), act(m_parent), act(m_statistics); };
    bool faultIn = false;
    eachTable([&](const auto& table) { faultIn = faultIn || table.awaitsFaultIn(); });
    if (faultIn && stripeCount > 1)
        inStripes(
            [&](std::size_t s) { eachTable([&](auto& t) { t.faultInPiece(s, stripeCount); }); });
    eachTable([](auto& table) { table.faultedIn(); });
    LabelForest forest(m_parent.data(), m_statistics.data());
    const RunTables tables {m_runLabels.data(), m_keepsFirsts ? m_runFirsts.data() : nullptr,
        m_rowStart.data(), window.left, window.top};
    for (std::size_t s = 0; s + 1 < stripeCount; ++s)
        m_borderArrivals[s].store(0, std::memory_order_relaxed);
    inStripes([&](std::size_t s) {
        RowPair& rows = takeRowPair();
        m_stripes[s]->label(image, words, order, tables, forest, rows);
        joinUpFrom(s, rows);
        giveBack(rows);
    });
    numberParticles();
}

// Lays the stripes' ranges end to end, in stripe order, and sizes every table once from the
// census; nothing is allocated while labelling.
void RunLabeller::reserveTables()
{
    std::size_t runs = 0;
    std::size_t labels = 0;
    for (std::size_t s = 0; s < m_stripesInUse; ++s) {
        Stripe& stripe = *m_stripes[s];
        stripe.firstRun = runs;
        stripe.firstLabel = std::uint32_t(labels);
        runs += stripe.census.runs;
        labels += stripe.census.newLabels;
    }
    if (runs > std::size_t(~std::uint32_t(0)))
        throw std::bad_alloc(); // neither runs nor labels could be told apart
    m_runLabels.resizeForOverwrite(runs);
    const std::size_t rows
        = std::size_t(m_stripes[m_stripesInUse - 1]->bottom - m_stripes[0]->top + 1);
    const std::size_t wordsPerRow
        = m_window.isEmpty() ? 0 : std::size_t(m_window.right / 64 - m_window.left / 64 + 1);
    // Where the runs are many per word, cutting the rows again costs less than finding each
    // run's end; the first columns are then not kept.
    constexpr std::size_t mostRunsPerWordToLookUp = 4;
    m_keepsFirsts = runs < mostRunsPerWordToLookUp * rows * wordsPerRow;
    if (m_keepsFirsts)
        m_runFirsts.resizeForOverwrite(runs);
    m_rowStart.resizeForOverwrite(rows + 1);
    m_rowStart[rows] = std::uint32_t(runs);
    m_parent.resizeForOverwrite(labels);
    m_statistics.resizeForOverwrite(labels);
    std::size_t widestRow = 0;
    for (std::size_t s = 0; s < m_stripesInUse; ++s)
        widestRow = std::max(widestRow, m_stripes[s]->census.widestRow);
    if (m_borderArrivals.size() < m_stripesInUse)
        m_borderArrivals = std::vector<std::atomic<std::uint32_t>>(m_stripesInUse);
    while (m_rowPairs.size() < m_threadsInUse)
        m_rowPairs.push_back(std::make_unique<RowPair>(m_budget));
    for (std::size_t t = 0; t < m_threadsInUse; ++t) {
        RowPair& pair = *m_rowPairs[t];
        pair.rows[0].resizeForOverwrite(widestRow + 1); // and the end mark
        pair.rows[1].resizeForOverwrite(widestRow + 1);
    }
}

RunLabeller::RowPair& RunLabeller::takeRowPair()
{
    for (;;) {
        for (std::size_t t = 0; t < m_threadsInUse; ++t) {
            RowPair& pair = *m_rowPairs[t];
            if (!pair.taken.exchange(true, std::memory_order_acquire))
                return pair;
        }
        std::this_thread::yield();
    }
}

void RunLabeller::giveBack(RowPair& rows)
{
    rows.taken.store(false, std::memory_order_release);
}

void RunLabeller::cutLabelledRow(std::int32_t y, RunLabellerBuffer<LabelledRun>& into) const
{
    const WindowRowWords words(m_window, m_invert);
    const std::uint32_t* label = m_runLabels.data() + m_rowStart[std::size_t(y - m_window.top)];
    LabelledRun* out = into.data();
    forEachRunOfRow(m_image->row(y), words, [&](std::int32_t first, std::int32_t last) {
        *out++ = LabelledRun {first, last, *label++};
    });
    *out = rowEndMark;
}

// The last row of the upper stripe and the first row of the lower one, cut again with the labels
// their runs were given, and joined like two rows.
// Labels stay smaller than those of any later stripe, so "the smaller label wins" still means
// "the earlier in raster order wins".
void RunLabeller::joinStripeBorder(const Stripe& upper, const Stripe& lower, RowPair& rows)
{
    LabelForest forest(m_parent.data(), m_statistics.data());
    cutLabelledRow(upper.bottom, rows.rows[0]);
    cutLabelledRow(lower.top, rows.rows[1]);
    const LabelledRun* above = rows.rows[0].data();
    for (const LabelledRun* run = rows.rows[1].data(); run->first != rowEndMark.first; ++run) {
        while (above->last + 1 < run->first)
            ++above;
        if (above->first > run->last + 1)
            continue;
        std::uint32_t root = forest.findRoot(run->label);
        for (;;) {
            const std::uint32_t other = forest.findRoot(above->label);
            if (other != root)
                root = forest.unite(root, other);
            if (above[1].first > run->last + 1)
                break;
            ++above;
        }
    }
}

// Each row is cut into the other row of the pair than the one above, and its runs are joined to
// the runs above. The runs above are visited once for
// the whole row: those that end left of a run's left diagonal can touch no later run either,
// and only the last one that touches a run can also touch the next.
void RunLabeller::Stripe::label(const ImageData& image, const WindowRowWords& words,
    const BlobScanOrder& order, const RunTables& tables, LabelForest& forest, RowPair& rows)
{
    std::size_t runIndex = firstRun;
    std::uint32_t nextLabel = firstLabel;
    const LabelledRun* aboveRow = noRowAbove;
    for (std::int32_t y = top; y <= bottom; ++y) {
        LabelledRun* const rowRuns = rows.rows[std::size_t(y - top) & 1].data();
        LabelledRun* out = rowRuns;
        forEachRunOfRow(image.row(y), words, [&](std::int32_t first, std::int32_t last) {
            *out++ = LabelledRun {first, last, 0};
        });
        *out = rowEndMark;
        tables.rowStart[y - tables.top] = std::uint32_t(runIndex);

        const LabelledRun* above = aboveRow;
        for (LabelledRun* run = rowRuns; run != out; ++run) {
            while (above->last + 1 < run->first)
                ++above;
            const std::uint32_t key = order.keyOfRun(y, run->first, run->last);
            std::uint32_t root;
            if (above->first > run->last + 1) {
                root = forest.open(statisticsOfRun(y, run->first, run->last, key), nextLabel++);
            } else {
                root = forest.findRoot(above->label);
                while (above[1].first <= run->last + 1) {
                    ++above;
                    const std::uint32_t other = forest.findRoot(above->label);
                    if (other != root)
                        root = forest.unite(root, other);
                }
                addRun(forest.statisticsOf(root), y, run->first, run->last, key);
            }
            run->label = root;
            tables.labels[runIndex] = root;
            if (tables.firsts)
                tables.firsts[runIndex] = std::uint16_t(run->first - tables.left);
            ++runIndex;
        }
        aboveRow = rowRuns;
    }
    assert(runIndex == firstRun + census.runs);
    assert(nextLabel == firstLabel + census.newLabels);
}

// Stripes are joined in a tree: at level r, each pair of neighbouring groups of 2^r stripes,
// each already joined inside, is joined at the border between them. A join finds and unites
// roots only among the labels of its two groups, so joins of disjoint groups run at once. The
// task that finishes the second group of a pair (the second to arrive at their border) joins it,
// and goes on up the tree with the group they make; the first to arrive leaves. So the joins run
// in the labelling's own step on the threads, not in rounds of their own (one pool step, 20 to
// 30 us, each). The roots, and what they gather, do not depend on which task joins or in which
// order: the smaller label always wins, and the statistics are sums, minima and maxima.
void RunLabeller::joinUpFrom(std::size_t stripe, RowPair& rows)
{
    const std::size_t stripes = m_stripesInUse;
    std::size_t group = stripe; // the index, at this level, of the group just finished
    for (std::size_t size = 1; size < stripes; size *= 2, group /= 2) {
        // The stripe above the border between this group's pair.
        const std::size_t upper = ((group | 1) * size) - 1;
        if (upper + 1 >= stripes)
            continue; // no group below: this one goes up alone
        // Acquires what the task that arrived first wrote in its group, and releases ours to it.
        if (m_borderArrivals[upper].fetch_add(1, std::memory_order_acq_rel) == 0)
            return;
        joinStripeBorder(*m_stripes[upper], *m_stripes[upper + 1], rows);
    }
}

std::size_t RunLabeller::labelPiecesOf(std::size_t count) const
{
    // A label costs a few nanoseconds in each of numberParticles' steps; below this, three
    // parallel steps cost more than the one pass on this thread.
    constexpr std::size_t smallestPiece = 16384;
    return std::clamp<std::size_t>(count / smallestPiece, 1, m_stripesInUse);
}

// Every label's parent is smaller than the label itself, and a particle's index is never larger
// than its root. In pieces of the labels on the threads, in three steps:
// - each piece, in ascending order, replaces every label's parent by its root, and counts its
//   roots. A parent inside the piece already holds its root; one in an earlier piece may be
//   being shortened by another thread at that moment, which only ever replaces a parent by an
//   ancestor, so whichever value is read, the walk up ends at the same root (hence the relaxed
//   atomic accesses: no order is needed, only whole values);
// - each piece gives its roots the next indices after those of the pieces before it, marked
//   with the top bit (no label has it: a window has fewer than 2^31 runs), and moves their
//   statistics to the front of its own range of the table;
// - each piece resolves its labels: a marked one is a root and keeps its index, any other holds
//   its root, whose index it takes (marked or not, as the root's own piece may have cleared it
//   already). Meanwhile one task moves the pieces' statistics down to their particles, a piece
//   after the other (each moves down, onto slots already read).
void RunLabeller::numberParticles()
{
    const std::size_t labels = m_parent.size();
    const std::size_t pieces = labelPiecesOf(labels);
    if (pieces == 1) {
        numberParticlesInOnePass();
        return;
    }
    auto inPieces
        = [&](std::size_t tasks, auto&& work) { m_workers.run(tasks, work, m_threadsInUse); };
    m_rootsOfPiece.assign(pieces + 1, 0);
    std::size_t* const firstIndex = m_rootsOfPiece.data(); // of piece p, once summed
    std::uint32_t* const parent = m_parent.data();
    ParticleStatistics* const statistics = m_statistics.data();
    auto parentOf = [parent](std::uint32_t label) {
        return std::atomic_ref(parent[label]).load(std::memory_order_relaxed);
    };
    auto setParent = [parent](std::uint32_t label, std::uint32_t value) {
        std::atomic_ref(parent[label]).store(value, std::memory_order_relaxed);
    };
    auto begin = [&](std::size_t p) { return std::uint32_t(labels * p / pieces); };

    inPieces(pieces, [&](std::size_t p) {
        std::size_t roots = 0;
        for (std::uint32_t l = begin(p); l < begin(p + 1); ++l) {
            std::uint32_t up = parentOf(l);
            for (std::uint32_t next = parentOf(up); next != up; next = parentOf(up))
                up = next;
            setParent(l, up);
            roots += up == l;
        }
        firstIndex[p + 1] = roots;
    });
    for (std::size_t p = 0; p < pieces; ++p)
        firstIndex[p + 1] += firstIndex[p];

    constexpr std::uint32_t root = std::uint32_t(1) << 31;
    static_assert(std::size_t(ImageData::maxSide) * ImageData::maxSide / 2 <= root,
        "labels must leave the top bit free");
    inPieces(pieces, [&](std::size_t p) {
        std::uint32_t index = std::uint32_t(firstIndex[p]);
        ParticleStatistics* front = statistics + begin(p);
        for (std::uint32_t l = begin(p); l < begin(p + 1); ++l) {
            if (parent[l] == l) {
                *front++ = statistics[l];
                setParent(l, index++ | root);
            }
        }
    });
    inPieces(pieces + 1, [&](std::size_t p) {
        if (p == pieces) {
            for (std::size_t q = 0; q < pieces; ++q) {
                if (begin(q) != firstIndex[q])
                    std::memmove(statistics + firstIndex[q], statistics + begin(q),
                        (firstIndex[q + 1] - firstIndex[q]) * sizeof(ParticleStatistics));
            }
            return;
        }
        for (std::uint32_t l = begin(p); l < begin(p + 1); ++l) {
            const std::uint32_t up = parent[l];
            setParent(l, (up & root ? up : parentOf(up)) & ~root);
        }
    });
    m_statistics.setSize(firstIndex[pieces]);
}

void RunLabeller::renumberLabelRange(
    std::size_t begin, std::size_t end, const std::uint32_t* numberOf)
{
    std::uint32_t* const particleOf = m_parent.data();
    for (std::size_t l = begin; l < end; ++l)
        particleOf[l] = numberOf[particleOf[l]];
}

const std::uint32_t* RunLabeller::renumberLabels(const std::uint32_t* numberOf)
{
    const std::size_t labels = m_parent.size();
    const std::size_t pieces = labelPiecesOf(labels);
    auto renumber = [&](std::size_t p) {
        renumberLabelRange(labels * p / pieces, labels * (p + 1) / pieces, numberOf);
    };
    if (pieces == 1)
        renumber(0);
    else
        m_workers.run(pieces, renumber, m_threadsInUse);
    return m_parent.data();
}

void RunLabeller::renumberLabelsOfStripe(std::size_t stripe, const std::uint32_t* numberOf)
{
    const std::size_t end
        = stripe + 1 < m_stripesInUse ? m_stripes[stripe + 1]->firstLabel : m_parent.size();
    renumberLabelRange(m_stripes[stripe]->firstLabel, end, numberOf);
}

// On one thread the steps above fold into one ascending pass: a root gets the next index, any
// other label the index already given to its parent; the roots' statistics move down into their
// particle's slot, which never lies above the root's own slot.
void RunLabeller::numberParticlesInOnePass()
{
    std::uint32_t* parent = m_parent.data();
    ParticleStatistics* statistics = m_statistics.data();
    const std::size_t labels = m_parent.size();
    std::uint32_t particleCount = 0;
    for (std::uint32_t l = 0; l < labels; ++l) {
        if (parent[l] == l) {
            statistics[particleCount] = statistics[l];
            parent[l] = particleCount++;
        } else {
            parent[l] = parent[parent[l]];
        }
    }
    m_statistics.setSize(particleCount);
}

} // namespace qel
