#include "imaging/core/detection/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <string>

#include <sys/sysinfo.h>
#include <unistd.h>

namespace qel {

// Threads that take at the same time ask the system once; the others wait for its answer.
std::uint64_t MemoryBudget::limitFor(std::uint64_t bytes)
{
    if (!m_machinePending.load(std::memory_order_acquire))
        return m_limit;
    const std::uint64_t held = inUse();
    const std::uint64_t takenSince = held - std::min(held, m_heldWhenFollowed);
    if (takenSince + bytes <= freeMemoryBytes() / 4)
        return unlimited;
    const std::lock_guard lock(m_machineQuery);
    if (m_machinePending.load(std::memory_order_relaxed)) {
        const std::uint64_t base = held + m_alsoHeld;
        m_limit = std::max(base, base + availableMemoryBytes()); // the sum saturates
        m_machinePending.store(false, std::memory_order_release);
    }
    return m_limit;
}

bool MemoryBudget::fits(std::uint64_t bytes)
{
    const std::uint64_t ceiling = limitFor(bytes);
    const std::uint64_t held = inUse();
    return held <= ceiling && bytes <= ceiling - held;
}

void MemoryBudget::take(std::uint64_t bytes)
{
    const std::uint64_t ceiling = limitFor(bytes);
    std::uint64_t held = m_inUse.load(std::memory_order_relaxed);
    do {
        if (held > ceiling || bytes > ceiling - held)
            throw MemoryBudgetExceeded();
    } while (!m_inUse.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
}

namespace {

// The value of "NAME: N kB" in /proc/meminfo, in bytes.
std::uint64_t memInfoBytes(const char* name)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == name)
            return kilobytes * 1024;
    }
    return 0;
}

// What the cgroup v2 limit of this process still allows; unlimited when there is none.
std::uint64_t cgroupRoomBytes()
{
    std::ifstream maxFile("/sys/fs/cgroup/memory.max");
    std::ifstream currentFile("/sys/fs/cgroup/memory.current");
    std::uint64_t max = 0;
    std::uint64_t current = 0;
    if (!(maxFile >> max) || !(currentFile >> current)) // "max" is no number: no limit
        return MemoryBudget::unlimited;
    return max > current ? max - current : 0;
}

} // namespace

std::uint64_t freeMemoryBytes()
{
    struct sysinfo info { };
    if (sysinfo(&info) != 0)
        return 0;
    return std::uint64_t(info.freeram) * info.mem_unit;
}

std::uint64_t availableMemoryBytes()
{
    std::uint64_t available = memInfoBytes("MemAvailable:");
    if (available == 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            available = std::uint64_t(pages) * std::uint64_t(pageSize);
    }
    return std::min(available, cgroupRoomBytes());
}

} // namespace qel
