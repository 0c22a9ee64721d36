#include "imaging/core/RunLabeller.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

void addRun(ParticleStatistics& s, std::int32_t y, std::int32_t first, std::int32_t last,
            std::uint32_t key)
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

ParticleStatistics statisticsOfRun(std::int32_t y, std::int32_t first, std::int32_t last,
                                   std::uint32_t key)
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

// Closes every row of the run table (and stands for the empty row above the first one), so that
// the joining loops stop at a row's end without a bound check: no run reaches it.
constexpr LabelledRun rowEndMark { 1 << 30, 1 << 30, 0 };

} // namespace

void RunLabeller::label(const ImageData& image, const PixelWindow& window, bool objectIsWhite,
                        const BlobScanOrder& order)
{
    m_runs.clear();
    m_rowStart.clear();
    m_parent.clear();
    m_statistics.clear();

    const std::int32_t rows = window.isEmpty() ? 0 : window.bottom - window.top + 1;
    m_rowStart.reserveMore(std::size_t(rows) + 1);
    m_runs.reserveMore(1);
    m_runs.appendReserved() = rowEndMark;
    const std::uint64_t invert = objectIsWhite ? 0 : ~std::uint64_t(0);
    std::size_t aboveBegin = 0;
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::int32_t y = window.top + row;
        const std::size_t rowBegin = m_runs.size();
        m_rowStart.appendReserved() = rowBegin;
        cutRowIntoRuns(image.row(y), window, invert);
        joinToRowAbove(aboveBegin, rowBegin, y, order);
        aboveBegin = rowBegin;
    }
    m_rowStart.appendReserved() = m_runs.size();
    numberParticles();
}

// A run starts where a pixel is set and its left neighbour is not, and ends before the next
// pixel that is clear; both are the set bits of word ^ (word << 1 | carry), which alternate
// start, end, start, ... so count-trailing-zeros walks them without looking at single pixels.
void RunLabeller::cutRowIntoRuns(const std::uint8_t* row, const PixelWindow& window,
                                 std::uint64_t invert)
{
    const std::int32_t firstWord = window.left / 64;
    const std::int32_t lastWord = window.right / 64;
    const std::uint64_t firstMask = ~std::uint64_t(0) << (window.left % 64);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - window.right % 64);

    // A row of n pixels holds at most (n + 1) / 2 runs, and its end mark.
    m_runs.reserveMore(std::size_t(window.right - window.left + 2) / 2 + 1);
    LabelledRun* out = m_runs.data() + m_runs.size();
    std::uint64_t carry = 0;
    bool inRun = false;
    std::int32_t start = 0;
    for (std::int32_t k = firstWord; k <= lastWord; ++k) {
        std::uint64_t word = loadWord(row, k) ^ invert;
        if (k == firstWord)
            word &= firstMask;
        if (k == lastWord)
            word &= lastMask;
        std::uint64_t edges = word ^ ((word << 1) | carry);
        carry = word >> 63;
        const std::int32_t base = 64 * k;
        while (edges != 0) {
            const std::int32_t at = base + std::countr_zero(edges);
            edges &= edges - 1;
            if (!inRun) {
                start = at;
            } else {
                *out++ = LabelledRun { start, at - 1, 0 };
            }
            inRun = !inRun;
        }
    }
    if (inRun)
        *out++ = LabelledRun { start, window.right, 0 };
    *out++ = rowEndMark;
    m_runs.setSize(std::size_t(out - m_runs.data()));
}

// The runs above are visited once for the whole row: those that end left of a run's left
// diagonal can touch no later run either, and only the last one that touches a run can also
// touch the next.
void RunLabeller::joinToRowAbove(std::size_t aboveBegin, std::size_t rowBegin, std::int32_t y,
                                 const BlobScanOrder& order)
{
    const std::size_t rowEnd = m_runs.size() - 1; // the row's end mark
    m_parent.reserveMore(rowEnd - rowBegin);
    m_statistics.reserveMore(rowEnd - rowBegin);
    LabelledRun* runs = m_runs.data();
    const LabelledRun* above = runs + aboveBegin;
    for (std::size_t i = rowBegin; i < rowEnd; ++i) {
        LabelledRun& run = runs[i];
        while (above->last + 1 < run.first)
            ++above;
        const std::uint32_t key = order.keyOfRun(y, run.first, run.last);
        std::uint32_t root;
        if (above->first > run.last + 1) {
            root = std::uint32_t(m_parent.size());
            m_parent.appendReserved() = root;
            m_statistics.appendReserved() = statisticsOfRun(y, run.first, run.last, key);
        } else {
            root = findRoot(above->label);
            while (above[1].first <= run.last + 1) {
                ++above;
                const std::uint32_t other = findRoot(above->label);
                if (other != root)
                    root = unite(root, other);
            }
            addRun(m_statistics[root], y, run.first, run.last, key);
        }
        run.label = root;
    }
}

std::uint32_t RunLabeller::findRoot(std::uint32_t label)
{
    std::uint32_t* parent = m_parent.data();
    while (parent[label] != label) {
        parent[label] = parent[parent[label]]; // path halving
        label = parent[label];
    }
    return label;
}

std::uint32_t RunLabeller::unite(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t kept = std::min(a, b);
    const std::uint32_t joined = std::max(a, b);
    m_parent[joined] = kept;
    mergeInto(m_statistics[kept], m_statistics[joined]);
    return kept;
}

// Every label's parent is smaller than the label itself, so one ascending pass resolves each
// label to its particle index: a root gets the next index, any other label the index already
// given to its parent. The roots' statistics move down into their particle's slot, which never
// lies above the root's own slot.
void RunLabeller::numberParticles()
{
    std::uint32_t* parent = m_parent.data();
    ParticleStatistics* statistics = m_statistics.data();
    std::uint32_t particleCount = 0;
    for (std::uint32_t l = 0; l < m_parent.size(); ++l) {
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
