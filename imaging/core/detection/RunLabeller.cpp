#include "imaging/core/detection/RunLabeller.h"

#include <algorithm>
#include <cassert>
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
    for (const auto& stripe : m_stripes)
        stripe->release();
    m_stripesInUse = 0;
}

void RunLabeller::Stripe::release()
{
    firstRowRuns.release();
    laterRowRuns[0].release();
    laterRowRuns[1].release();
    lastRow = nullptr;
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
    const std::size_t stripeCount = std::max<std::size_t>(1,
        std::min({pixels / m_minimumStripePixels, std::size_t(m_threadCount), std::size_t(rows)}));
    while (m_stripes.size() < stripeCount)
        m_stripes.push_back(std::make_unique<Stripe>(m_budget));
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
            m_workers.run(stripeCount, work);
    };
    inStripes([&](std::size_t s) {
        Stripe& stripe = *m_stripes[s];
        stripe.census = runCensusOf(image, stripe.top, stripe.rowCount(), words);
    });
    reserveTables();
    LabelForest forest(m_parent.data(), m_statistics.data());
    const RunTables tables {m_runLabels.data(), m_keepsFirsts ? m_runFirsts.data() : nullptr,
        m_rowStart.data(), window.left, window.top};
    inStripes([&](std::size_t s) { m_stripes[s]->label(image, words, order, tables, forest); });
    for (std::size_t s = 0; s + 1 < m_stripesInUse; ++s)
        joinStripeBorder(*m_stripes[s], *m_stripes[s + 1]);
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
    for (std::size_t s = 0; s < m_stripesInUse; ++s) {
        Stripe& stripe = *m_stripes[s];
        const std::size_t rowRuns = stripe.census.widestRow + 1; // and the end mark
        stripe.firstRowRuns.resizeForOverwrite(rowRuns);
        stripe.laterRowRuns[0].resizeForOverwrite(rowRuns);
        stripe.laterRowRuns[1].resizeForOverwrite(rowRuns);
        stripe.lastRow = noRowAbove;
    }
}

// The last row of the upper stripe and the first row of the lower one, joined like two rows.
// Labels stay smaller than those of any later stripe, so "the smaller label wins" still means
// "the earlier in raster order wins".
void RunLabeller::joinStripeBorder(const Stripe& upper, const Stripe& lower)
{
    LabelForest forest(m_parent.data(), m_statistics.data());
    const LabelledRun* above = upper.lastRow;
    for (const LabelledRun* run = lower.firstRowRuns.data(); run->first != rowEndMark.first;
         ++run) {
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

// Each row is cut into the row buffer after the one above (the first row into its own, kept for
// the border), and its runs are joined to the runs above. The runs above are visited once for
// the whole row: those that end left of a run's left diagonal can touch no later run either,
// and only the last one that touches a run can also touch the next.
void RunLabeller::Stripe::label(const ImageData& image, const WindowRowWords& words,
    const BlobScanOrder& order, const RunTables& tables, LabelForest& forest)
{
    std::size_t runIndex = firstRun;
    std::uint32_t nextLabel = firstLabel;
    const LabelledRun* aboveRow = noRowAbove;
    for (std::int32_t y = top; y <= bottom; ++y) {
        RunLabellerBuffer<LabelledRun>& buffer
            = y == top ? firstRowRuns : laterRowRuns[std::size_t(y - top) & 1];
        LabelledRun* const rowRuns = buffer.data();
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
    lastRow = aboveRow;
    assert(runIndex == firstRun + census.runs);
    assert(nextLabel == firstLabel + census.newLabels);
}

// Every label's parent is smaller than the label itself, so one ascending pass resolves each
// label to its particle index: a root gets the next index, any other label the index already
// given to its parent. The roots' statistics move down into their particle's slot, which never
// lies above the root's own slot.
void RunLabeller::numberParticles()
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
