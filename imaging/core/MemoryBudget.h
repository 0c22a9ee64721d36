#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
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

    void setLimit(std::uint64_t bytes) { m_limit = bytes; }
    std::uint64_t limit() const { return m_limit; }
    // What has been taken and not given back.
    std::uint64_t inUse() const { return m_inUse.load(std::memory_order_relaxed); }
    bool fits(std::uint64_t bytes) const { return bytes <= m_limit - std::min(inUse(), m_limit); }

    // Counts bytes as held; throws MemoryBudgetExceeded, taking nothing, when they do not fit.
    void take(std::uint64_t bytes);
    void giveBack(std::uint64_t bytes) { m_inUse.fetch_sub(bytes, std::memory_order_relaxed); }

private:
    std::uint64_t m_limit = unlimited;
    std::atomic<std::uint64_t> m_inUse = 0;
};

// The memory this process could still get without pushing the machine into swapping or its
// out-of-memory killer: MemAvailable of /proc/meminfo (the free pages when that cannot be
// read), less still when a cgroup memory limit is nearer.
std::uint64_t availableMemoryBytes();

} // namespace qel
