#include "imaging/core/detection/WorkerPool.h"

#include <algorithm>
#include <system_error>

namespace qel {

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkerPool::startThreads(std::size_t wanted)
{
    while (m_threads.size() < wanted) {
        try {
            // Between runs the generation stands still: the thread waits for the next one.
            m_threads.emplace_back(&WorkerPool::work, this, m_threads.size() + 1, m_generation);
        } catch (const std::system_error&) {
            return; // the calling thread runs what is left
        }
    }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    if (count > 1)
        startThreads(count - 1);
    const std::size_t helped = std::min(count - 1, m_threads.size());
    if (helped > 0) {
        const std::lock_guard lock(m_mutex);
        m_task = &task;
        m_count = count;
        m_busy = m_threads.size();
        ++m_generation;
    }
    if (helped > 0)
        m_wake.notify_all();
    task(0);
    for (std::size_t i = helped + 1; i < count; ++i)
        task(i);
    if (helped > 0) {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_busy == 0; });
        m_task = nullptr;
    }
}

void WorkerPool::work(std::size_t taskIndex, std::uint64_t seen)
{
    for (;;) {
        const std::function<void(std::size_t)>* task = nullptr;
        std::size_t count = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
            task = m_task;
            count = m_count;
        }
        if (taskIndex < count)
            (*task)(taskIndex);
        bool last = false;
        {
            const std::lock_guard lock(m_mutex);
            last = --m_busy == 0;
        }
        if (last)
            m_finished.notify_one();
    }
}

} // namespace qel
