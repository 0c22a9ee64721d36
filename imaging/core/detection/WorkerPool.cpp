#include "imaging/core/detection/WorkerPool.h"

#include <algorithm>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qel {

namespace {

using Clock = std::chrono::steady_clock;

// Tells the processor that this is a wait loop (less power, no penalty when it ends).
void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Polls done() until it holds, or until spinLimit has passed since busy() last held (but no
// longer than busyLimit in all); true when done() holds. The clock is read only every few dozen
// polls.
template <typename Done, typename Busy> bool spinUntil(Done&& done, Busy&& busy)
{
    const Clock::time_point start = Clock::now();
    Clock::time_point until = start + WorkerPool::spinLimit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
            relax();
        }
        // A thread of the pool, or of another process, may be waiting for this processor.
        std::this_thread::yield();
        const Clock::time_point now = Clock::now();
        if (busy() && now < start + WorkerPool::busyLimit)
            until = now + WorkerPool::spinLimit;
        else if (now >= until)
            return false;
    }
}

} // namespace

WorkerPool::~WorkerPool()
{
    m_stopping.store(true);
    m_generation.fetch_add(1);
    m_generation.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkerPool::startThreads(std::size_t wanted)
{
    while (m_threads.size() < wanted) {
        try {
            // Between runs the generation stands still: the thread waits for the next one.
            m_threads.emplace_back(&WorkerPool::work, this, m_threads.size(), m_generation.load());
        } catch (const std::system_error&) {
            return; // the calling thread runs what is left
        }
    }
}

void WorkerPool::run(
    std::size_t count, const std::function<void(std::size_t)>& task, std::size_t threads)
{
    if (count == 0)
        return;
    const std::size_t helpers = std::min(count, std::max<std::size_t>(threads, 1)) - 1;
    startThreads(helpers);
    if (helpers == 0 || m_threads.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    // Every task of the last run has returned, so no thread reads m_task now.
    const std::uint32_t generation = m_generation.load() + 1;
    m_spinAfterRun.store(m_runsDone >= warmUpRuns, std::memory_order_relaxed);
    m_helpers.store(helpers, std::memory_order_relaxed);
    m_task = &task;
    m_unfinished.store(std::uint32_t(count), std::memory_order_relaxed);
    m_taken.store(std::uint64_t(count) << 32, std::memory_order_release);
    // Paired with the sleepers' count: either this sees a thread that is going to sleep, or
    // that thread sees the new generation before it sleeps.
    m_generation.store(generation);
    if (m_sleepers.load() > 0)
        m_generation.notify_all();
    runTasksOf();
    waitUntilAllFinished();
    ++m_runsDone;
}

void WorkerPool::runTasksOf()
{
    for (;;) {
        const std::uint64_t taken = m_taken.fetch_add(1, std::memory_order_acq_rel);
        const std::uint32_t count = std::uint32_t(taken >> 32);
        const std::uint32_t index = std::uint32_t(taken);
        if (index >= count)
            return;
        (*m_task)(index);
        if (m_unfinished.fetch_sub(1) == 1 && m_callerSleeps.load())
            m_unfinished.notify_one();
    }
}

void WorkerPool::waitUntilAllFinished()
{
    auto finished = [this] { return m_unfinished.load(std::memory_order_acquire) == 0; };
    // Until then the tasks are running: watched up to busyLimit, like the threads do.
    auto running = [] { return true; };
    if (m_spinAfterRun.load(std::memory_order_relaxed) && spinUntil(finished, running))
        return;
    // Paired with the last task's check of m_callerSleeps, like the sleepers in run.
    m_callerSleeps.store(true);
    for (std::uint32_t left = m_unfinished.load(); left != 0; left = m_unfinished.load())
        m_unfinished.wait(left);
    m_callerSleeps.store(false);
}

std::uint32_t WorkerPool::waitForRunAfter(std::uint32_t seen)
{
    auto moved = [&] { return m_generation.load(std::memory_order_acquire) != seen; };
    // Tasks of the run that are still running: the next run comes after them.
    auto running = [this] { return m_unfinished.load(std::memory_order_relaxed) != 0; };
    const bool spin = m_spinAfterRun.load(std::memory_order_relaxed);
    if (!(spin && spinUntil(moved, running)) && !moved()) {
        m_sleepers.fetch_add(1);
        m_generation.wait(seen);
        m_sleepers.fetch_sub(1);
    }
    return m_generation.load(std::memory_order_acquire);
}

void WorkerPool::work(std::size_t index, std::uint32_t seen)
{
    for (;;) {
        seen = waitForRunAfter(seen);
        if (m_stopping.load())
            return;
        // Written before the generation that this thread has just seen.
        if (index < m_helpers.load(std::memory_order_relaxed))
            runTasksOf();
    }
}

} // namespace qel
