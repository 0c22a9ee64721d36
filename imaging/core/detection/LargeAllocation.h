#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace qel {

// Gives back memory of allocateLarge, with the alignment it was taken with.
struct FreeMemory {
    std::size_t alignment = alignof(std::max_align_t);
    void operator()(void* memory) const { ::operator delete(memory, std::align_val_t(alignment)); }
};

// Blocks from this size on are handed out on fresh pages (see allocateLarge).
constexpr std::size_t smallestFreshBlock = std::size_t(64) << 10;

// Uninitialised memory for `bytes` bytes (at least one), aligned for any record, from operator
// new; nullptr only when memory runs out. Blocks of several megabytes are aligned to 2 MiB and
// offered to the kernel for transparent huge pages (madvise), so that the first touch of a
// large table takes one page fault per 2 MiB instead of one per 4 KiB: on a fresh analyser
// those faults cost more than the labelling. `alignment` is set to what FreeMemory needs.
//
// The whole pages of a block of smallestFreshBlock bytes or more are given back to the kernel
// before it is handed out (its contents are the caller's to write), so that their first touch
// maps fresh zero pages. Heap pages that an earlier block left behind may be shared with a
// parent process since a fork; a thread's first write to such a page would copy it and stop
// every other thread of the process to flush their address translations (copy on write), which
// cost more than the labelling on a forked child's first call. Blocks reused in place
// (RunLabellerBuffer keeps its memory) are not touched again.
void* allocateLarge(std::size_t bytes, std::size_t& alignment);

// `count` uninitialised records of a trivially copyable T in such memory; throws
// std::bad_alloc when memory runs out.
template <typename T>
std::unique_ptr<T[], FreeMemory> allocateRecordsForOverwrite(std::size_t count)
{
    if (count > ~std::size_t(0) / sizeof(T))
        throw std::bad_alloc();
    FreeMemory free;
    void* memory = allocateLarge(count * sizeof(T), free.alignment);
    if (!memory)
        throw std::bad_alloc();
    return std::unique_ptr<T[], FreeMemory>(static_cast<T*>(memory), free);
}

} // namespace qel
