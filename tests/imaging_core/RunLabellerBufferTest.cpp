// The labeller's tables tell which of them are new, unmapped huge blocks (so that the labeller
// faults them in on its threads before writing them), and their pieces fault the whole capacity
// in without changing what was written.
#include "imaging/core/detection/RunLabellerBuffer.h"
#include "tests/imaging_core/PageResidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {
namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;

// How many of the whole pages of the records are not mapped.
std::size_t unmappedPages(const void* records, std::size_t bytes)
{
    return pageResidence(records, bytes).unmapped;
}

struct Growth {
    const char* name;
    std::size_t firstRecords; // resizeForOverwrite to this first (0: not)
    std::size_t keptRecords; // of those, kept (setSize) before growing; none: faulted in
    std::size_t records; // then room for this many
    bool awaits;
    friend void PrintTo(const Growth& g, std::ostream* os) { *os << g.name; }
};

class RunLabellerBufferFaultIn : public ::testing::TestWithParam<Growth> { };

TEST_P(RunLabellerBufferFaultIn, OnlyANewEmptyHugeBlockAwaitsItsFaultIn)
{
    const Growth& growth = GetParam();
    RunLabellerBuffer<std::uint32_t> table;
    if (growth.firstRecords != 0) {
        table.resizeForOverwrite(growth.firstRecords);
        std::fill_n(table.data(), growth.keptRecords, 7u);
        table.setSize(growth.keptRecords);
        if (growth.keptRecords == 0)
            table.faultedIn(); // as the labeller marks its tables once it has faulted them in
    }
    table.reserveMore(growth.records - table.size(), growth.records - table.size());
    EXPECT_EQ(table.awaitsFaultIn(), growth.awaits);
    table.faultedIn();
    EXPECT_FALSE(table.awaitsFaultIn());
}

INSTANTIATE_TEST_SUITE_P(Cases, RunLabellerBufferFaultIn,
    ::testing::Values(Growth {"SmallBlock", 0, 0, megabyte / 4, false},
        Growth {"HugeBlock", 0, 0, 4 * megabyte, true},
        Growth {"HugeBlockAfterASmallEmptyOne", megabyte / 4, 0, 4 * megabyte, true},
        Growth {"HugeBlockWithRecordsCopiedIn", megabyte / 4, 1000, 4 * megabyte, false},
        Growth {"RoomAlreadyThere", 4 * megabyte, 0, 2 * megabyte, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunLabellerBufferFaultIn, ReleasedTableAwaitsNothing)
{
    RunLabellerBuffer<std::uint32_t> table;
    table.resizeForOverwrite(4 * megabyte);
    table.release();
    EXPECT_FALSE(table.awaitsFaultIn());
}

// The pieces, taken in any order, map every page of the capacity and keep what was written;
// a table that awaits nothing is left unmapped.
TEST(RunLabellerBufferFaultIn, PiecesMapTheWholeCapacity)
{
    constexpr std::size_t records = 5 * megabyte + 3; // 20 MiB: whole huge pages and a tail
    RunLabellerBuffer<std::uint32_t> table;
    table.resizeForOverwrite(records);
    ASSERT_TRUE(table.awaitsFaultIn());
    const std::size_t bytes = records * sizeof(std::uint32_t);
    ASSERT_GT(unmappedPages(table.data(), bytes), 0u);
    table[records / 3] = 0xC0FFEEu;
    constexpr std::size_t pieces = 7;
    for (std::size_t piece : {6, 0, 3, 1, 5, 2, 4})
        table.faultInPiece(piece, pieces);
    EXPECT_EQ(unmappedPages(table.data(), bytes), 0u);
    EXPECT_EQ(table[records / 3], 0xC0FFEEu);

    RunLabellerBuffer<std::uint32_t> mappedAlready;
    mappedAlready.resizeForOverwrite(records);
    mappedAlready.faultedIn();
    for (std::size_t piece = 0; piece < pieces; ++piece)
        mappedAlready.faultInPiece(piece, pieces);
    EXPECT_GT(unmappedPages(mappedAlready.data(), bytes), 0u);
}

} // namespace
} // namespace qel
