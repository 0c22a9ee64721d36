#include "imaging/core/detection/LargeAllocation.h"

#include <sys/mman.h>

namespace qel {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
// Below this, rounding up to whole huge pages would waste more than it saves.
constexpr std::size_t smallestHugeBlock = 4 * hugePage;

} // namespace

void* allocateLarge(std::size_t bytes, std::size_t& alignment)
{
    alignment = alignof(std::max_align_t);
    if (bytes < smallestHugeBlock)
        return ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(alignment), std::nothrow);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    if (rounded < bytes)
        return nullptr;
    alignment = hugePage;
    void* memory = ::operator new(rounded, std::align_val_t(alignment), std::nothrow);
    // Only advice: where the kernel has no huge pages, the memory works as ever.
    if (memory)
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    return memory;
}

} // namespace qel
