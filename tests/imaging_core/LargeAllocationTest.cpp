// The labeller's and the results' tables: small ones from the ordinary heap, large ones on 2 MiB
// boundaries (where the kernel can back them with huge pages), a count too large to be had is
// refused instead of wrapping around, blocks are faulted in by pieces that split them at their
// pages, and the vector allocator leaves records made without a value unwritten.
#include "imaging/core/image/LargeAllocation.h"
#include "imaging/core/QelBlobResults.h"
#include "tests/imaging_core/PageResidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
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

// The pages of the block that are mapped right now, its whole pages only.
std::size_t residentPages(const void* block, std::size_t bytes)
{
    return pageResidence(block, bytes).mapped;
}

class LargeAllocationFreshPages : public ::testing::TestWithParam<Block> { };

// How many of the pages of a block of `bytes` are mapped when it is handed out right after the
// heap took back a block of that size that was written all over. The heap is first made to keep
// blocks of these sizes instead of mapping each one anew; the same sequence through plain
// operator new must show that it does (else the result is ~0).
std::size_t residentAfterReuse(std::size_t bytes)
{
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
    if (plainResident == 0)
        return ~std::size_t(0);
    writtenThenFreed();
    const std::unique_ptr<std::uint64_t[], FreeMemory> records
        = allocateRecordsForOverwrite<std::uint64_t>(bytes / 8);
    return residentPages(records.get(), bytes);
}

// In the child of a fork a block is handed out with none of its pages mapped, even where the
// heap gives back memory that was written just before (whose pages the child shares with its
// parent).
TEST_P(LargeAllocationFreshPages, InAForkedChildHandsOutABlockWithNoPageMapped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed blocks back instead of reusing "
                    "them, so no written page comes back to be handed out";
#endif
    const std::size_t bytes = GetParam().bytes;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::size_t resident = residentAfterReuse(bytes);
        _exit(resident == 0 ? 0 : resident == ~std::size_t(0) ? 2 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the heap did not reuse the written block";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "pages of the reused block were still mapped";
}

// In a process that has not forked, the heap's pages are handed on as they are (written over,
// they cost no page fault), except in a huge block, whose 2 MiB ranges must be empty for the
// kernel to lay huge pages there.
TEST_P(LargeAllocationFreshPages, ElsewhereKeepsTheHeapsPagesExceptInAHugeBlock)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed blocks back instead of reusing "
                    "them, so no written page comes back to be handed out";
#endif
    const std::size_t resident = residentAfterReuse(GetParam().bytes);
    ASSERT_NE(resident, ~std::size_t(0)) << "the heap did not reuse the written block";
    if (GetParam().hugeAligned) {
        EXPECT_EQ(resident, 0u);
    } else {
        EXPECT_GT(resident, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeAllocationFreshPages,
    ::testing::Values(Block {"SixtyFourKilobytes", smallestFreshBlock, false},
        Block {"OneMegabyte", 1 << 20, false}, Block {"TwelveMegabytes", 12 << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Population {
    const char* name;
    std::size_t bytes;
    std::size_t pieces;
    std::size_t border; // every border between two pieces lies on a multiple of this
    friend void PrintTo(const Population& p, std::ostream* os) { *os << p.name; }
};

class LargeAllocationPopulation : public ::testing::TestWithParam<Population> { };

// Each piece maps one run of the block's pages that none of the others maps, the pieces' borders
// on the block's pages (whole huge pages for a huge block), and all of them together map it all;
// what was written before stays.
TEST_P(LargeAllocationPopulation, PiecesMapTheBlockSideBySide)
{
    const Population& population = GetParam();
    const std::unique_ptr<std::uint64_t[], FreeMemory> records
        = allocateRecordsForOverwrite<std::uint64_t>(population.bytes / 8);
    auto* bytes = reinterpret_cast<unsigned char*>(records.get());
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t firstWholePage
        = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) / page * page;
    // From a block with no page mapped (the heap may hand on a small one with its pages).
    const std::uintptr_t lastWholePage
        = (reinterpret_cast<std::uintptr_t>(bytes) + population.bytes) / page * page;
    ::madvise(
        reinterpret_cast<void*>(firstWholePage), lastWholePage - firstWholePage, MADV_DONTNEED);
    ASSERT_EQ(residentPages(bytes, population.bytes), 0u);

    // A byte written before: its page is mapped already, and the advice must not clear it.
    const std::size_t marked = population.bytes / 2;
    bytes[marked] = 0x3C;
    std::vector<bool> mappedSoFar = residentPageMap(bytes, population.bytes);
    for (std::size_t piece = 0; piece < population.pieces; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        populateForWrite(bytes, population.bytes, piece, population.pieces);
        const std::vector<bool> mapped = residentPageMap(bytes, population.bytes);
        ASSERT_EQ(mapped.size(), mappedSoFar.size());
        std::size_t first = mapped.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < mapped.size(); ++i) {
            ASSERT_TRUE(mapped[i] || !mappedSoFar[i]) << "page " << i << " was unmapped again";
            if (mapped[i] && !mappedSoFar[i]) {
                first = std::min(first, i);
                last = i;
            }
        }
        ASSERT_LT(first, mapped.size()) << "the piece mapped nothing";
        for (std::size_t i = first; i <= last; ++i)
            ASSERT_TRUE(mapped[i]) << "a gap in the piece at page " << i;
        const std::uintptr_t pieceBegin = firstWholePage + first * page;
        const std::uintptr_t pieceEnd = firstWholePage + (last + 1) * page;
        if (piece > 0) {
            EXPECT_EQ(pieceBegin % population.border, 0u);
        }
        if (piece + 1 < population.pieces) {
            EXPECT_EQ(pieceEnd % population.border, 0u);
        }
        mappedSoFar = mapped;
    }
    EXPECT_EQ(std::count(mappedSoFar.begin(), mappedSoFar.end(), false), 0);
    EXPECT_EQ(bytes[marked], 0x3C);
    EXPECT_EQ(bytes[marked + 1], 0); // a fresh page reads as zeros
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeAllocationPopulation,
    ::testing::Values(Population {"OneMegabyteInThree", 1 << 20, 3, 4096},
        Population {"TwelveMegabytesInFive", (12 << 20) + 8, 5, std::size_t(2) << 20},
        Population {"SixteenMegabytesInThree", 16 << 20, 3, std::size_t(2) << 20}),
    [](const auto& info) { return std::string(info.param.name); });

// The results' tables grow without clearing the records that resize() makes (the analyser
// writes them all): a fresh table of several huge pages has none of them mapped after resize.
TEST(LargeBlockAllocator, ResizeLeavesTheNewRecordsUnwritten)
{
    BlobResultStore::Table<BlobRun> runs;
    runs.resize((std::size_t(12) << 20) / sizeof(BlobRun));
    EXPECT_EQ(residentPages(runs.data(), runs.size() * sizeof(BlobRun)), 0u);
}

// Records appended with a value keep it as the table grows across the size from which blocks
// are laid on huge pages and shrinks back (each block is given back with its own alignment).
TEST(LargeBlockAllocator, KeepsAppendedRecordsAcrossGrowth)
{
    BlobResultStore::Table<BlobRun> runs;
    const std::size_t count = 2 * smallestHugeBlock / sizeof(BlobRun);
    for (std::size_t i = 0; i < count; ++i)
        runs.push_back(BlobRun {std::int32_t(i), std::int32_t(i % 7), std::int32_t(i % 11)});
    runs.insert(runs.begin() + 1, {BlobRun {-1, -2, -3}});
    ASSERT_EQ(runs.size(), count + 1);
    EXPECT_EQ(runs[1].y, -1);
    EXPECT_EQ(runs[1].last, -3);
    for (std::size_t i = 0; i < count; i += 4099) {
        const BlobRun& run = runs[i == 0 ? 0 : i + 1];
        ASSERT_EQ(run.y, std::int32_t(i));
        ASSERT_EQ(run.first, std::int32_t(i % 7));
        ASSERT_EQ(run.last, std::int32_t(i % 11));
    }
    runs.resize(3);
    runs.shrink_to_fit();
    EXPECT_EQ(runs[2].y, 1);
    BlobResultStore::Table<BlobRun> copy = runs;
    EXPECT_EQ(copy[0].y, 0);
    EXPECT_EQ(copy[2].first, 1);
}

TEST(LargeAllocationRefusal, ACountWhoseBytesOverflowIsRefused)
{
    EXPECT_THROW(allocateRecordsForOverwrite<std::uint64_t>(~std::size_t(0) / 4), std::bad_alloc);
}

} // namespace
} // namespace qel
