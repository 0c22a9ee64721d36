#include "imaging/core/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <string>

#include <unistd.h>

namespace qel {

void MemoryBudget::take(std::uint64_t bytes)
{
    std::uint64_t held = m_inUse.load(std::memory_order_relaxed);
    do {
        if (held > m_limit || bytes > m_limit - held)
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
