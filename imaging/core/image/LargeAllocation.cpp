#include "imaging/core/image/LargeAllocation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <pthread.h>
#include <sys/mman.h>

namespace qel {

namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t hugePage = std::size_t(2) << 20;
static_assert(smallestHugeBlock % hugePage == 0 && smallestHugeBlock >= 4 * hugePage,
    "below four huge pages, rounding up to whole ones would waste more than it saves");

// Hands the whole pages inside the block back to the kernel; the next touch of each maps a
// fresh zero page. Only advice for what the caller will overwrite anyway: where it fails, the
// memory works as ever.
void freshPages(void* memory, std::size_t bytes)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// Set in the child of a fork: until it writes them, the heap pages it inherited are its
// parent's too.
std::atomic<bool> heapSharedWithParent {false};
[[maybe_unused]] const int watchingForks = ::pthread_atfork(
    nullptr, nullptr, [] { heapSharedWithParent.store(true, std::memory_order_relaxed); });

} // namespace

std::size_t largeBlockAlignment(std::size_t bytes)
{
    return bytes < smallestHugeBlock ? alignof(std::max_align_t) : hugePage;
}

void* allocateLarge(std::size_t bytes, std::size_t& alignment)
{
    alignment = largeBlockAlignment(bytes);
    if (bytes < smallestHugeBlock) {
        void* memory
            = ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(alignment), std::nothrow);
        if (memory && bytes >= smallestFreshBlock
            && heapSharedWithParent.load(std::memory_order_relaxed))
            freshPages(memory, bytes);
        return memory;
    }
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    if (rounded < bytes)
        return nullptr;
    void* memory = ::operator new(rounded, std::align_val_t(alignment), std::nothrow);
    if (memory) {
        freshPages(memory, rounded);
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return memory;
}

void populateForWrite(void* block, std::size_t bytes, std::size_t piece, std::size_t pieces)
{
    if (bytes == 0 || piece >= pieces)
        return;
    // The block's pages, whole: its first and last ones may hold other blocks too, which the
    // advice leaves as they are.
    const std::size_t unit = largeBlockAlignment(bytes) == hugePage ? hugePage : page;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) / page * page;
    const std::uintptr_t end
        = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) / page * page;
    const std::size_t units = (end - start + unit - 1) / unit;
    const std::uintptr_t begin = std::min(end, start + units * piece / pieces * unit);
    const std::uintptr_t stop = std::min(end, start + units * (piece + 1) / pieces * unit);
    if (stop > begin)
        ::madvise(reinterpret_cast<void*>(begin), stop - begin, MADV_POPULATE_WRITE);
}

} // namespace qel
