#include "imaging/core/detection/RunLabeller.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

static_assert(std::endian::native == std::endian::little,
    "two-level rows are little-endian words; the run cutting relies on it");

namespace qel {

namespace {

std::uint64_t loadWord(const std::uint8_t* row, std::int32_t index)
{
    std::uint64_t word;
    std::memcpy(&word, row + 8 * std::size_t(index), sizeof word);
    return word;
}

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

// The two-level words of a window row, object pixels set, outside the window clear.
class WindowRowWords {
public:
    WindowRowWords(const PixelWindow& window, std::uint64_t invert)
        : firstWord(window.left / 64)
        , lastWord(window.right / 64)
        , m_firstMask(~std::uint64_t(0) << (window.left % 64))
        , m_lastMask(~std::uint64_t(0) >> (63 - window.right % 64))
        , m_invert(invert)
    {
    }

    std::uint64_t word(const std::uint8_t* row, std::int32_t k) const
    {
        std::uint64_t word = loadWord(row, k) ^ m_invert;
        if (k == firstWord)
            word &= m_firstMask;
        if (k == lastWord)
            word &= m_lastMask;
        return word;
    }

    // A run starts where a pixel is set and its left neighbour is not, and ends before the next
    // pixel that is clear; both are the set bits of word ^ (word << 1 | carry), which alternate
    // start, end, start, ... carry is the last pixel of the word before.
    static std::uint64_t edges(std::uint64_t word, std::uint64_t& carry)
    {
        const std::uint64_t edges = word ^ ((word << 1) | carry);
        carry = word >> 63;
        return edges;
    }

    const std::int32_t firstWord;
    const std::int32_t lastWord;

private:
    std::uint64_t m_firstMask;
    std::uint64_t m_lastMask;
    std::uint64_t m_invert;
};

// The runs of the window's rows top..top + rows - 1: half the edges of each row, its last run
// being closed by the window's end. Inlined into both versions below, so that the population
// count becomes the POPCNT instruction where the processor has one.
[[gnu::always_inline]] inline std::size_t countRuns(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    std::size_t runs = 0;
    for (std::int32_t y = top; y < top + rows; ++y) {
        const std::uint8_t* row = image.row(y);
        std::uint64_t carry = 0;
        std::size_t edges = 0;
        for (std::int32_t k = words.firstWord; k <= words.lastWord; ++k)
            edges += std::size_t(
                __builtin_popcountll(WindowRowWords::edges(words.word(row, k), carry)));
        runs += (edges + 1) / 2;
    }
    return runs;
}

__attribute__((target("popcnt"))) std::size_t countRunsWithPopcnt(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    return countRuns(image, top, rows, words);
}

std::size_t countRunsPortably(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    return countRuns(image, top, rows, words);
}

std::size_t runsOfRows(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
    return hasPopcnt ? countRunsWithPopcnt(image, top, rows, words)
                     : countRunsPortably(image, top, rows, words);
}

// Closes every row of the run table (and stands for the empty row above the first one), so that
// the joining loops stop at a row's end without a bound check: no run reaches it.
constexpr LabelledRun rowEndMark {1 << 30, 1 << 30, 0};

} // namespace

RunLabeller::RunLabeller()
    : m_threadCount(std::clamp(std::int32_t(std::thread::hardware_concurrency()), 1, 16))
    , m_minimumStripePixels(std::size_t(1) << 20)
{
}

RunLabeller::~RunLabeller() = default;

void RunLabeller::releaseMemory()
{
    for (const auto& stripe : m_stripes)
        stripe->release();
    m_stripesInUse = 0;
}

void RunLabeller::Stripe::release()
{
    runs.release();
    rowStart.release();
    parent.release();
    statistics.release();
}

void RunLabeller::setStriping(std::int32_t threadCount, std::size_t minimumStripePixels)
{
    m_threadCount = std::max(threadCount, 1);
    m_minimumStripePixels = std::max<std::size_t>(minimumStripePixels, 1);
}

const RunLabellerBuffer<ParticleStatistics>& RunLabeller::particles() const
{
    return m_stripes[0]->statistics;
}

std::size_t RunLabeller::labelCount() const
{
    return m_stripes[0]->parent.size();
}

std::uint32_t RunLabeller::particleOfLabel(std::uint32_t label) const
{
    return m_stripes[0]->parent[label];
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
    for (std::size_t s = 0; s < stripeCount; ++s) {
        m_stripes[s]->top = window.top + std::int32_t(std::size_t(rows) * s / stripeCount);
        m_stripes[s]->bottom
            = window.top + std::int32_t(std::size_t(rows) * (s + 1) / stripeCount) - 1;
    }

    const std::uint64_t invert = objectIsWhite ? 0 : ~std::uint64_t(0);
    if (stripeCount == 1) {
        m_stripes[0]->label(image, window, invert, order);
    } else {
        std::vector<std::exception_ptr> failures(stripeCount);
        auto labelStripe = [&](std::size_t s) {
            try {
                m_stripes[s]->label(image, window, invert, order);
            } catch (...) {
                failures[s] = std::current_exception();
            }
        };
        m_workers.run(stripeCount, labelStripe);
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
        joinStripes();
    }
    numberParticles();
}

// Lays the labels of stripes 1.. after those of stripe 0 and joins across every border. Labels
// stay smaller than those of any later stripe, so "the smaller label wins" still means "the
// earlier in raster order wins".
void RunLabeller::joinStripes()
{
    Stripe& all = *m_stripes[0];
    all.labelOffset = 0;
    std::size_t laterLabels = 0;
    for (std::size_t s = 1; s < m_stripesInUse; ++s)
        laterLabels += m_stripes[s]->parent.size();
    const std::size_t allLabels = all.parent.size() + laterLabels;
    all.parent.reserveMore(laterLabels, allLabels);
    all.statistics.reserveMore(laterLabels, allLabels);
    std::size_t offset = all.parent.size();
    for (std::size_t s = 1; s < m_stripesInUse; ++s) {
        m_stripes[s]->labelOffset = std::uint32_t(offset);
        offset += m_stripes[s]->parent.size();
    }
    // Each stripe's labels go to its offset, all stripes at once when there are enough of
    // them to pay for waking the threads.
    std::uint32_t* allParents = all.parent.data();
    ParticleStatistics* allStatistics = all.statistics.data();
    const auto copyStripe = [&](std::size_t task) {
        const Stripe& stripe = *m_stripes[task + 1];
        const std::size_t count = stripe.parent.size();
        std::uint32_t* parents = allParents + stripe.labelOffset;
        for (std::size_t l = 0; l < count; ++l)
            parents[l] = stripe.labelOffset + stripe.parent[l];
        std::copy_n(stripe.statistics.data(), count, allStatistics + stripe.labelOffset);
    };
    constexpr std::size_t fewestLabelsForThreads = std::size_t(1) << 16;
    if (laterLabels >= fewestLabelsForThreads) {
        m_workers.run(m_stripesInUse - 1, copyStripe);
    } else {
        for (std::size_t task = 0; task + 1 < m_stripesInUse; ++task)
            copyStripe(task);
    }
    all.parent.setSize(allLabels);
    all.statistics.setSize(allLabels);
    for (std::size_t s = 0; s + 1 < m_stripesInUse; ++s)
        joinStripeBorder(*m_stripes[s], *m_stripes[s + 1]);
}

// The last row of the upper stripe and the first row of the lower one, joined like two rows.
void RunLabeller::joinStripeBorder(const Stripe& upper, const Stripe& lower)
{
    Stripe& all = *m_stripes[0];
    const LabelledRun* above = upper.runs.data() + upper.rowBegin(upper.rowCount() - 1);
    const LabelledRun* runs = lower.runs.data();
    for (std::size_t i = lower.rowBegin(0); i < lower.rowEnd(0); ++i) {
        const LabelledRun& run = runs[i];
        while (above->last + 1 < run.first)
            ++above;
        if (above->first > run.last + 1)
            continue;
        std::uint32_t root = all.findRoot(lower.labelOffset + run.label);
        for (;;) {
            const std::uint32_t other = all.findRoot(upper.labelOffset + above->label);
            if (other != root)
                root = all.unite(root, other);
            if (above[1].first > run.last + 1)
                break;
            ++above;
        }
    }
}

void RunLabeller::Stripe::label(const ImageData& image, const PixelWindow& window,
    std::uint64_t invert, const BlobScanOrder& order)
{
    runs.clear();
    rowStart.clear();
    parent.clear();
    statistics.clear();
    labelOffset = 0;

    const std::int32_t rows = rowCount();
    std::size_t runCount = 0;
    if (rows > 0) // an empty window has no words to mask
        runCount = runsOfRows(image, top, rows, WindowRowWords(window, invert));
    // The runs, an end mark per row and the mark that stands for the row above the first.
    const std::size_t runTable = runCount + std::size_t(std::max(rows, 0)) + 1;
    runs.reserveMore(runTable, runTable);
    rowStart.reserveMore(std::size_t(std::max(rows, 0)) + 1);
    runs.appendReserved() = rowEndMark;
    std::size_t aboveBegin = 0;
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::int32_t y = top + row;
        const std::size_t rowBegin = runs.size();
        rowStart.appendReserved() = rowBegin;
        cutRowIntoRuns(image.row(y), window, invert);
        joinToRowAbove(aboveBegin, rowBegin, y, order, runCount);
        aboveBegin = rowBegin;
    }
    rowStart.appendReserved() = runs.size();
}

// Count-trailing-zeros walks the edges of each word (see WindowRowWords) without looking at
// single pixels. The run table already has room for the row: its runs were counted.
void RunLabeller::Stripe::cutRowIntoRuns(
    const std::uint8_t* row, const PixelWindow& window, std::uint64_t invert)
{
    const WindowRowWords words(window, invert);
    LabelledRun* out = runs.data() + runs.size();
    std::uint64_t carry = 0;
    bool inRun = false;
    std::int32_t start = 0;
    for (std::int32_t k = words.firstWord; k <= words.lastWord; ++k) {
        std::uint64_t edges = WindowRowWords::edges(words.word(row, k), carry);
        const std::int32_t base = 64 * k;
        while (edges != 0) {
            const std::int32_t at = base + std::countr_zero(edges);
            edges &= edges - 1;
            if (!inRun) {
                start = at;
            } else {
                *out++ = LabelledRun {start, at - 1, 0};
            }
            inRun = !inRun;
        }
    }
    if (inRun)
        *out++ = LabelledRun {start, window.right, 0};
    *out++ = rowEndMark;
    runs.setSize(std::size_t(out - runs.data()));
}

// The runs above are visited once for the whole row: those that end left of a run's left
// diagonal can touch no later run either, and only the last one that touches a run can also
// touch the next.
void RunLabeller::Stripe::joinToRowAbove(std::size_t aboveBegin, std::size_t rowBegin,
    std::int32_t y, const BlobScanOrder& order, std::size_t mostLabels)
{
    const std::size_t rowEnd = runs.size() - 1; // the row's end mark
    parent.reserveMore(rowEnd - rowBegin, mostLabels);
    statistics.reserveMore(rowEnd - rowBegin, mostLabels);
    LabelledRun* table = runs.data();
    const LabelledRun* above = table + aboveBegin;
    for (std::size_t i = rowBegin; i < rowEnd; ++i) {
        LabelledRun& run = table[i];
        while (above->last + 1 < run.first)
            ++above;
        const std::uint32_t key = order.keyOfRun(y, run.first, run.last);
        std::uint32_t root;
        if (above->first > run.last + 1) {
            root = std::uint32_t(parent.size());
            parent.appendReserved() = root;
            statistics.appendReserved() = statisticsOfRun(y, run.first, run.last, key);
        } else {
            root = findRoot(above->label);
            while (above[1].first <= run.last + 1) {
                ++above;
                const std::uint32_t other = findRoot(above->label);
                if (other != root)
                    root = unite(root, other);
            }
            addRun(statistics[root], y, run.first, run.last, key);
        }
        run.label = root;
    }
}

std::uint32_t RunLabeller::Stripe::findRoot(std::uint32_t label)
{
    std::uint32_t* up = parent.data();
    while (up[label] != label) {
        up[label] = up[up[label]]; // path halving
        label = up[label];
    }
    return label;
}

std::uint32_t RunLabeller::Stripe::unite(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t kept = std::min(a, b);
    const std::uint32_t joined = std::max(a, b);
    parent[joined] = kept;
    mergeInto(statistics[kept], statistics[joined]);
    return kept;
}

// Every label's parent is smaller than the label itself, so one ascending pass resolves each
// label to its particle index: a root gets the next index, any other label the index already
// given to its parent. The roots' statistics move down into their particle's slot, which never
// lies above the root's own slot.
void RunLabeller::numberParticles()
{
    Stripe& all = *m_stripes[0];
    std::uint32_t* parent = all.parent.data();
    ParticleStatistics* statistics = all.statistics.data();
    const std::size_t labels = all.parent.size();
    std::uint32_t particleCount = 0;
    for (std::uint32_t l = 0; l < labels; ++l) {
        if (parent[l] == l) {
            statistics[particleCount] = statistics[l];
            parent[l] = particleCount++;
        } else {
            parent[l] = parent[parent[l]];
        }
    }
    all.statistics.setSize(particleCount);
}

} // namespace qel
