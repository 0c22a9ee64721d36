/*
 * Fills the holes of a particle given as pixel runs, by finding which gaps between runs of a row
 * connect to the outside. Gaps are nodes of a union-find forest, with one extra node for the
 * outside. Gaps of adjacent rows are united where they share a column; those that end up apart
 * from the outside node are holes, and the runs around them are merged.
 */
#include "measurement/HoleFilling.h"

#include <algorithm>

namespace qel {

// Halves the path while walking it, so later lookups are shorter. Links lead only to higher nodes,
// so the walk ends.
std::uint32_t HoleFiller::root(std::uint32_t gap)
{
    while (m_parent[gap] != gap) {
        m_parent[gap] = m_parent[m_parent[gap]];
        gap = m_parent[gap];
    }
    return gap;
}

void HoleFiller::unite(std::uint32_t a, std::uint32_t b)
{
    a = root(a);
    b = root(b);
    if (a != b)
        m_parent[std::min(a, b)] = std::max(a, b); // the outside, the highest node, stays a root
}

// Joins the gaps of two neighbouring rows to each other and to the outside, each way.
void HoleFiller::joinRows(const Row& upper, const Row& lower)
{
    const std::uint32_t outside = std::uint32_t(m_gaps.size());
    // Ends are exclusive, so gaps 2 to 4 and 4 to 6, which touch only at a corner, are not joined.
    const auto shares = [](std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1) {
        return std::max(a0, b0) < std::min(a1, b1);
    };
    // A gap that reaches past the other row's first or last run borders the background there: gap
    // 3 to 6 beside a row ending at 5 is open at column 5.
    const auto joinOutside = [&](const Row& row, const Row& other) {
        for (std::uint32_t g = row.firstGap; g < row.firstGap + row.gapCount; ++g)
            if (m_gaps[g].x0 < other.left || m_gaps[g].x1 > other.right)
                unite(g, outside);
    };
    joinOutside(upper, lower);
    joinOutside(lower, upper);

    std::uint32_t u = upper.firstGap;
    std::uint32_t l = lower.firstGap;
    const std::uint32_t uEnd = upper.firstGap + upper.gapCount;
    const std::uint32_t lEnd = lower.firstGap + lower.gapCount;
    while (u < uEnd && l < lEnd) {
        if (shares(m_gaps[u].x0, m_gaps[u].x1, m_gaps[l].x0, m_gaps[l].x1))
            unite(u, l);
        // The gap that ends first cannot meet any later gap of the other row, so one pass finds
        // every overlap.
        if (m_gaps[u].x1 < m_gaps[l].x1)
            ++u;
        else
            ++l;
    }
}

std::span<const ParticleRun> HoleFiller::fill(std::span<const ParticleRun> runs)
{
    m_rows.clear();
    m_gaps.clear();
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
        const ParticleRun& run = runs[i];
        // Relies on the runs being sorted by row, then from left to right.
        if (m_rows.empty() || m_rows.back().y != run.y) {
            m_rows.push_back({run.y, run.x0, run.x1, std::uint32_t(m_gaps.size()), 0});
            continue;
        }
        Row& row = m_rows.back();
        m_gaps.push_back({run.y, row.right, run.x0, i - 1});
        ++row.gapCount;
        row.right = run.x1;
    }

    const std::uint32_t outside = std::uint32_t(m_gaps.size());
    m_parent.resize(m_gaps.size() + 1);
    for (std::uint32_t g = 0; g <= outside; ++g)
        m_parent[g] = g;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        // A row with no row directly above or below it has all its gaps open on that side.
        const bool openAbove = r == 0 || m_rows[r - 1].y + 1 != row.y;
        const bool openBelow = r + 1 == m_rows.size() || m_rows[r + 1].y != row.y + 1;
        if (openAbove || openBelow)
            for (std::uint32_t g = row.firstGap; g < row.firstGap + row.gapCount; ++g)
                unite(g, outside);
        if (!openBelow)
            joinRows(row, m_rows[r + 1]);
    }

    // A run whose following gap is a hole extends over it to the end of the next run.
    m_filled.clear();
    std::uint32_t g = 0;
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
        // Gaps were recorded in run order, so a single index `g` keeps pace with the runs.
        const bool joinsPrevious = g < m_gaps.size() && m_gaps[g].afterRun + 1 == i;
        if (joinsPrevious) {
            const bool hole = root(g) != root(outside);
            ++g;
            if (hole) {
                // Extending the last output run lets holes chain: 0 to 2, 4 to 6 and 8 to 9 become
                // 0 to 9.
                m_filled.back().x1 = runs[i].x1;
                continue;
            }
        }
        m_filled.push_back(runs[i]);
    }
    return m_filled;
}

} // namespace qel
