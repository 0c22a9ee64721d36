#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace qel {

struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

// Uninitialised memory for `bytes` bytes (at least one), aligned for any record; nullptr only
// when memory runs out. Blocks of several megabytes are aligned to 2 MiB and offered to the
// kernel for transparent huge pages (madvise), so that the first touch of a large table takes
// one page fault per 2 MiB instead of one per 4 KiB: on a fresh analyser those faults cost
// more than the labelling. Freed with std::free (FreeMemory).
void* allocateLarge(std::size_t bytes);

// `count` uninitialised records of a trivially copyable T in such memory; throws
// std::bad_alloc when memory runs out.
template <typename T>
std::unique_ptr<T[], FreeMemory> allocateRecordsForOverwrite(std::size_t count);

} // namespace qel

#include <new>

namespace qel {

template <typename T>
std::unique_ptr<T[], FreeMemory> allocateRecordsForOverwrite(std::size_t count)
{
    if (count > ~std::size_t(0) / sizeof(T))
        throw std::bad_alloc();
    void* memory = allocateLarge(count * sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    return std::unique_ptr<T[], FreeMemory>(static_cast<T*>(memory));
}

} // namespace qel
