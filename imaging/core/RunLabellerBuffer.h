#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace qel {

// A growable array of plain records for the labeller's hot loops. Unlike std::vector it hands
// out reserved room that the loops fill through a raw pointer, with one capacity check per row
// instead of one per record, and it keeps its memory when emptied, so repeated analyses
// allocate only when they need more than before.
template <typename T> class RunLabellerBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    std::size_t size() const { return m_size; }
    void clear() { m_size = 0; }

    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }

    // Room for at least `extra` more records past size(). Throws std::bad_alloc when memory
    // runs out; the contents are then unchanged.
    void reserveMore(std::size_t extra)
    {
        if (m_size + extra <= m_capacity)
            return;
        const std::size_t capacity = std::max(m_size + extra, 2 * m_capacity);
        auto grown = std::make_unique_for_overwrite<T[]>(capacity);
        if (m_size != 0)
            std::memcpy(grown.get(), m_data.get(), m_size * sizeof(T));
        m_data = std::move(grown);
        m_capacity = capacity;
    }
    // Appends within room already reserved.
    T& appendReserved() { return m_data[m_size++]; }
    // Makes the records written past size() part of the array (within room reserved).
    void setSize(std::size_t size) { m_size = size; }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace qel
