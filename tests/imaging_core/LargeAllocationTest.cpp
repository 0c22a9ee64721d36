// The labeller's tables: small ones from the ordinary heap, large ones on 2 MiB boundaries
// (where the kernel can back them with huge pages), and a count too large to be had is refused
// instead of wrapping around.
#include "imaging/core/detection/LargeAllocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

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

TEST(LargeAllocationRefusal, ACountWhoseBytesOverflowIsRefused)
{
    EXPECT_THROW(allocateRecordsForOverwrite<std::uint64_t>(~std::size_t(0) / 4), std::bad_alloc);
}

} // namespace
} // namespace qel
