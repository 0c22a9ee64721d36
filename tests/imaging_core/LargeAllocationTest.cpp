// The labeller's tables: small ones from the ordinary heap, large ones on 2 MiB boundaries
// (where the kernel can back them with huge pages), and a count too large to be had is refused
// instead of wrapping around.
#include "imaging/core/image/LargeAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace qel {
namespace {

struct Block {
    const char* name;
    std::size_t bytes;
    bool hugeAligned;
    friend void PrintTo(const Block& b, std::ostream* os) { *os << b.name; }
};

class LargeAllocation : public ::testing::TestWithParam<Block> { };

TEST_P(LargeAllocation, GivesWritableMemoryAlignedByItsSize)
{
    const Block& block = GetParam();
    const std::unique_ptr<std::uint64_t[], FreeMemory> records
        = allocateRecordsForOverwrite<std::uint64_t>(block.bytes / 8);
    ASSERT_NE(records, nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(records.get());
    EXPECT_EQ(address % alignof(std::max_align_t), 0u);
    if (block.hugeAligned) {
        EXPECT_EQ(address % (std::size_t(2) << 20), 0u);
    }
    // Every byte can be written and read back, the last one included.
    auto* bytes = reinterpret_cast<unsigned char*>(records.get());
    std::memset(bytes, 0xA5, block.bytes);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[block.bytes - 1], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeAllocation,
    ::testing::Values(Block {"OneRecord", 8, false}, Block {"OneMegabyte", 1 << 20, false},
        Block {"EightMegabytes", 8 << 20, true}, Block {"NotWholeHugePages", (9 << 20) + 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pages of the block that are mapped right now (mincore), its whole pages only.
std::size_t residentPages(const void* block, std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    std::vector<unsigned char> resident((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0)
        return ~std::size_t(0);
    return std::size_t(std::count_if(
        resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
}

class LargeAllocationFreshPages : public ::testing::TestWithParam<Block> { };

// A block is handed out with none of its pages mapped, even where the heap gives back memory
// that was written just before (whose pages a forked child would share with its parent). The
// heap is first made to keep blocks of these sizes instead of mapping each one anew, and the
// same sequence through plain operator new shows that it does.
TEST_P(LargeAllocationFreshPages, HandsOutABlockWithNoPageMapped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed blocks back instead of reusing "
                    "them, so no written page comes back to be handed out";
#endif
    const std::size_t bytes = GetParam().bytes;
    ::operator delete(::operator new(std::size_t(24) << 20)); // raises glibc's mapping threshold
    auto writtenThenFreed = [bytes] {
        void* block = ::operator new(bytes);
        std::memset(block, 0x5A, bytes);
        ::operator delete(block);
    };
    writtenThenFreed();
    void* plain = ::operator new(bytes);
    const std::size_t plainResident = residentPages(plain, bytes);
    ::operator delete(plain);
    ASSERT_GT(plainResident, 0u) << "the heap did not reuse the written block; nothing to see";

    writtenThenFreed();
    const std::unique_ptr<std::uint64_t[], FreeMemory> records
        = allocateRecordsForOverwrite<std::uint64_t>(bytes / 8);
    EXPECT_EQ(residentPages(records.get(), bytes), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeAllocationFreshPages,
    ::testing::Values(Block {"SixtyFourKilobytes", smallestFreshBlock, false},
        Block {"OneMegabyte", 1 << 20, false}, Block {"TwelveMegabytes", 12 << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LargeAllocationRefusal, ACountWhoseBytesOverflowIsRefused)
{
    EXPECT_THROW(allocateRecordsForOverwrite<std::uint64_t>(~std::size_t(0) / 4), std::bad_alloc);
}

} // namespace
} // namespace qel
