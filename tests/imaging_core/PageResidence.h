#pragma once

// Which pages of a block the process has mapped right now, for the tests of the tables that are
// handed out on fresh pages and faulted in ahead of their first write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace qel {

// One flag per whole page of [block, block + bytes), which holds at least one: whether the process
// has it mapped right now (mincore). A failed mincore fails the test that asks, and gives no pages.
inline std::vector<bool> residentPageMap(const void* block, std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    std::vector<unsigned char> resident((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return {};
    }
    std::vector<bool> mapped;
    for (unsigned char r : resident)
        mapped.push_back((r & 1) != 0);
    return mapped;
}

struct PageResidence {
    std::size_t mapped = 0;
    std::size_t unmapped = 0;
};

// How many whole pages of the block are mapped, and how many are not.
inline PageResidence pageResidence(const void* block, std::size_t bytes)
{
    const std::vector<bool> map = residentPageMap(block, bytes);
    const auto mapped = std::size_t(std::count(map.begin(), map.end(), true));
    return {mapped, map.size() - mapped};
}

} // namespace qel
