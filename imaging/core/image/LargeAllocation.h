#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace qel {

// The alignment that allocateLarge gives a block of `bytes` bytes (and that FreeMemory and
// LargeBlockAllocator give it back with): 2 MiB for blocks of smallestHugeBlock bytes or more,
// else alignof(std::max_align_t).
std::size_t largeBlockAlignment(std::size_t bytes);

// Gives back memory of allocateLarge, with the alignment it was taken with.
struct FreeMemory {
    std::size_t alignment = alignof(std::max_align_t);
    void operator()(void* memory) const { ::operator delete(memory, std::align_val_t(alignment)); }
};

// Blocks from this size on are handed out on fresh pages (see allocateLarge).
constexpr std::size_t smallestFreshBlock = std::size_t(64) << 10;
// Blocks from this size on are laid on transparent huge pages (see allocateLarge).
constexpr std::size_t smallestHugeBlock = std::size_t(8) << 20;

// Uninitialised memory for `bytes` bytes (at least one), aligned for any record, from operator
// new; nullptr only when memory runs out. Blocks of smallestHugeBlock bytes or more are rounded
// up to whole 2 MiB pages, aligned to them and offered to the kernel for transparent huge pages
// (madvise), so that the first touch of a large table takes one page fault per 2 MiB instead of
// one per 4 KiB: on a fresh analyser those faults cost more than the labelling. `alignment` is
// set to what FreeMemory needs (largeBlockAlignment of `bytes`).
//
// The whole pages of a huge block, and in the child of a fork those of any block of
// smallestFreshBlock bytes or more, are given back to the kernel before the block is handed out
// (its contents are the caller's to write), so that their first touch maps fresh zero pages.
// Heap pages that an earlier block left behind are shared with the parent process in a forked
// child; a thread's first write to such a page would copy it and stop every other thread of the
// process to flush their address translations (copy on write), which cost more than the
// labelling on a forked child's first call. A huge block needs its 2 MiB ranges empty for the
// kernel to map huge pages there. Elsewhere the heap's pages are handed on as they are: written
// over, they cost no page fault (a new results store every Execute while a collection holds the
// last one: 4.1 against 2.3 ms for an 8192 x 8192 particle image). Blocks reused in place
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

// Maps the pages of piece `piece` of `pieces` (piece < pieces) of a block of allocateLarge,
// writable, without writing them: the pieces follow one another, their borders on the block's
// pages (2 MiB ones where it is on huge pages), so that threads that each take one piece
// fault in the whole block once, side by side, instead of one page at a time in the loops that
// write it. The contents stay what they were (fresh pages read as zeros). Only advice: where the
// kernel refuses, the pages are mapped on their first write as ever. Never throws.
void populateForWrite(void* block, std::size_t bytes, std::size_t piece, std::size_t pieces);

// An allocator for std::vector of trivially copyable records that are written whole right after
// the vector grows: its blocks come from allocateLarge (fresh pages, huge pages for large ones),
// and resize() leaves the new records unwritten (their values are indeterminate until written).
// Records appended with a value (push_back, insert, assignment) are copied as with
// std::allocator.
template <typename T> struct LargeBlockAllocator {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        if (count > ~std::size_t(0) / sizeof(T))
            throw std::bad_alloc();
        std::size_t alignment = 0;
        void* memory = allocateLarge(count * sizeof(T), alignment);
        if (!memory)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* records, std::size_t count) noexcept
    {
        FreeMemory {largeBlockAlignment(count * sizeof(T))}(records);
    }
    // A record made without a value is left as the block holds it: the memory of a trivially
    // copyable record is already one (allocation begins its lifetime).
    template <typename U> void construct(U*) noexcept { }
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        std::construct_at(at, std::forward<Args>(args)...);
    }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) = default;
};

} // namespace qel
