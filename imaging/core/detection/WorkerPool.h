#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qel {

// Threads that are started once and kept, for work cut into a few tasks that is run again
// and again (every Execute): starting threads anew on each call cost more than labelling a
// small or empty image.
//
// run(count, task) calls task(0) on the calling thread and task(1) .. task(count - 1) on the
// pool's threads, and returns when all have returned. The threads are started when a run
// first needs them; where the system gives no more threads, the calling thread runs the
// tasks that had none. Tasks must not throw. run is called from one thread at a time. The
// destructor stops and joins the threads.
class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    void startThreads(std::size_t wanted);
    // Runs task taskIndex of every run after the one numbered `seen`.
    void work(std::size_t taskIndex, std::uint64_t seen);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::vector<std::thread> m_threads; // thread k runs task k + 1
    const std::function<void(std::size_t)>* m_task = nullptr;
    std::size_t m_count = 0;
    std::uint64_t m_generation = 0;
    std::size_t m_busy = 0; // threads still in the current run
    bool m_stopping = false;
};

} // namespace qel
