#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace qel {

// Thrown when memory is asked of a MemoryBudget that has not that much left. It is a
// std::bad_alloc, so that code which already handles memory running out handles it too.
class MemoryBudgetExceeded final : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "memory budget exceeded"; }
};

// The bytes that one piece of work may hold at a time, counted before they are allocated, so
// that work that would not fit stops with an error instead of meeting the kernel's
// out-of-memory killer halfway. Several threads may take and give back at once.
class MemoryBudget {
public:
    static constexpr std::uint64_t unlimited = ~std::uint64_t(0);

    void setLimit(std::uint64_t bytes)
    {
        m_limit = bytes;
        m_machinePending.store(false, std::memory_order_relaxed);
    }
    // The limit becomes what the machine allows: what is held when it is first needed, plus
    // alsoHeld (memory held outside the budget), plus availableMemoryBytes(). That costs a read
    // of /proc/meminfo, which is put off while what is taken from now on stays within a quarter
    // of the free memory (freeMemoryBytes, one cheap system call), certainly there to be had.
    void followMachine(std::uint64_t alsoHeld)
    {
        m_alsoHeld = alsoHeld;
        m_heldWhenFollowed = inUse();
        m_machinePending.store(true, std::memory_order_release);
    }
    // What has been taken and not given back.
    std::uint64_t inUse() const { return m_inUse.load(std::memory_order_relaxed); }
    bool fits(std::uint64_t bytes);

    // Counts bytes as held; throws MemoryBudgetExceeded, taking nothing, when they do not fit.
    void take(std::uint64_t bytes);
    void giveBack(std::uint64_t bytes) { m_inUse.fetch_sub(bytes, std::memory_order_relaxed); }

private:
    // The limit that `bytes` more must fit under.
    std::uint64_t limitFor(std::uint64_t bytes);

    std::uint64_t m_limit = unlimited;
    std::uint64_t m_alsoHeld = 0;
    std::uint64_t m_heldWhenFollowed = 0;
    std::atomic<bool> m_machinePending = false;
    std::mutex m_machineQuery;
    std::atomic<std::uint64_t> m_inUse = 0;
};

// The memory this process could still get without pushing the machine into swapping or its
// out-of-memory killer: MemAvailable of /proc/meminfo (the free pages when that cannot be
// read), less still when a cgroup memory limit is nearer.
std::uint64_t availableMemoryBytes();
// The memory that no one uses at all, without the page cache that could be freed (sysinfo).
std::uint64_t freeMemoryBytes();

} // namespace qel
