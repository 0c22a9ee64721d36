#include "imaging/core/detection/LargeAllocation.h"

#include <cstdint>

#include <sys/mman.h>

namespace qel {

namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t hugePage = std::size_t(2) << 20;
// Below this, rounding up to whole huge pages would waste more than it saves.
constexpr std::size_t smallestHugeBlock = 4 * hugePage;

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

} // namespace

void* allocateLarge(std::size_t bytes, std::size_t& alignment)
{
    alignment = alignof(std::max_align_t);
    if (bytes < smallestHugeBlock) {
        void* memory
            = ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(alignment), std::nothrow);
        if (memory && bytes >= smallestFreshBlock)
            freshPages(memory, bytes);
        return memory;
    }
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    if (rounded < bytes)
        return nullptr;
    alignment = hugePage;
    void* memory = ::operator new(rounded, std::align_val_t(alignment), std::nothrow);
    if (memory) {
        freshPages(memory, rounded);
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return memory;
}

} // namespace qel
