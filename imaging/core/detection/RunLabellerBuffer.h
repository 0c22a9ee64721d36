#pragma once

#include "imaging/core/detection/MemoryBudget.h"
#include "imaging/core/image/LargeAllocation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace qel {

// A growable array of plain records for the labeller's hot loops. Unlike std::vector it hands
// out reserved room that the loops fill through a raw pointer, with one capacity check per row
// instead of one per record, and it keeps its memory when emptied, so repeated analyses
// allocate only when they need more than before. Its capacity is counted in the budget it is
// given (none: uncounted), which must outlive it.
template <typename T> class RunLabellerBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    RunLabellerBuffer() = default;
    explicit RunLabellerBuffer(MemoryBudget& budget)
        : m_budget(&budget)
    {
    }
    RunLabellerBuffer(const RunLabellerBuffer&) = delete;
    RunLabellerBuffer& operator=(const RunLabellerBuffer&) = delete;
    ~RunLabellerBuffer() { release(); }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    void clear() { m_size = 0; }

    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }

    // Room for at least `extra` more records past size(), doubling the capacity as it grows but
    // not beyond `most` records (when the caller knows that no more can come). Throws
    // std::bad_alloc (MemoryBudgetExceeded when the budget has no room for the new capacity
    // while the old one is still held) when memory runs out; the contents are then unchanged.
    void reserveMore(std::size_t extra, std::size_t most = ~std::size_t(0))
    {
        if (m_size + extra <= m_capacity)
            return;
        const std::size_t capacity = std::max(m_size + extra, std::min(2 * m_capacity, most));
        if (m_budget)
            m_budget->take(capacity * sizeof(T));
        try {
            auto grown = allocateRecordsForOverwrite<T>(capacity);
            if (m_size != 0)
                std::memcpy(grown.get(), m_data.get(), m_size * sizeof(T));
            if (m_budget)
                m_budget->giveBack(m_capacity * sizeof(T));
            m_data = std::move(grown);
            m_capacity = capacity;
            m_awaitsFaultIn = capacity * sizeof(T) >= smallestHugeBlock && m_size == 0;
        } catch (...) {
            if (m_budget)
                m_budget->giveBack(capacity * sizeof(T));
            throw;
        }
    }
    // n records whose values are left to the caller to write; grows to exactly n if it must.
    void resizeForOverwrite(std::size_t n)
    {
        clear();
        reserveMore(n, n);
        setSize(n);
    }
    // Whether the memory was taken anew, on huge pages and with nothing copied into it, since the
    // last faultedIn(): its pages are then mapped on their first write, one 2 MiB clear at a time,
    // while every other thread that writes to the same page waits.
    bool awaitsFaultIn() const { return m_awaitsFaultIn; }
    // Maps piece `piece` of `pieces` of such memory, writable, without writing it (see
    // populateForWrite): threads that each take one piece fault the whole capacity in side by
    // side. Nothing when the memory does not await it. Never throws.
    void faultInPiece(std::size_t piece, std::size_t pieces)
    {
        if (m_awaitsFaultIn)
            populateForWrite(m_data.get(), m_capacity * sizeof(T), piece, pieces);
    }
    // Marks the memory as mapped, once every piece has been faulted in.
    void faultedIn() { m_awaitsFaultIn = false; }
    // Makes the records written past size() part of the array (within room reserved).
    void setSize(std::size_t size) { m_size = size; }
    // Gives the memory back, leaving the array empty.
    void release()
    {
        if (m_budget)
            m_budget->giveBack(m_capacity * sizeof(T));
        m_data.reset();
        m_size = 0;
        m_capacity = 0;
        m_awaitsFaultIn = false;
    }

private:
    MemoryBudget* m_budget = nullptr;
    std::unique_ptr<T[], FreeMemory> m_data; // large tables on huge pages (LargeAllocation.h)
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_awaitsFaultIn = false;
};

} // namespace qel
