#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace qel {

// Threads that are started once and kept, for work cut into a few tasks that is run again
// and again (several times per Execute): starting threads anew on each call cost more than
// labelling a small or empty image.
//
// run(count, task, threads) (count below 2^32) calls task(0) .. task(count - 1), each exactly
// once, on the calling thread and up to threads - 1 of the pool's threads (by default as many
// threads as tasks; more tasks than threads let the threads that are free or fast take the
// tasks of those that are not; a thread still leaving the run before, when this one begins,
// may take one of its tasks too), and returns when all have returned; which thread runs
// which task is not fixed (whoever is free takes the next one), so tasks must not depend on it. The
// threads are started when a run first needs them; where the system gives no more threads, the
// calling thread runs the tasks that no thread took. Tasks must not throw. run is called from
// one thread at a time. The destructor stops and joins the threads.
//
// Waking a sleeping thread costs tens to hundreds of microseconds on a loaded or virtual
// machine, more than a whole parallel step of a small image. So the threads keep watching for
// the next run for up to spinLimit after the last task of a run has returned (while others are
// still running, up to busyLimit), long enough for the steps of an Execute and for Executes back
// to back, before they sleep; the calling thread watches for the last task of a run the same
// way. Not during the pool's first runs (warmUpRuns, an analyser's first Execute or two):
// there the calling thread faults in fresh memory between the runs, and threads that kept
// running meanwhile made that four times slower (1.1 against 4.5 to 6 ms for the results of a
// 4096 x 4096 particle image). The tasks are handed out through one atomic counter, not a mutex.
class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::size_t count, const std::function<void(std::size_t)>& task)
    {
        run(count, task, count);
    }
    void run(std::size_t count, const std::function<void(std::size_t)>& task, std::size_t threads);

    // How long a thread keeps watching after a run's last task has returned, before it sleeps.
    static constexpr std::chrono::microseconds spinLimit {300};
    // The longest a thread watches while tasks of the run are still running.
    static constexpr std::chrono::microseconds busyLimit {5000};
    // The runs after which the threads begin to watch instead of sleeping at once.
    static constexpr std::uint64_t warmUpRuns = 16;

private:
    using Task = std::function<void(std::size_t)>;

    void startThreads(std::size_t wanted);
    // Pool thread number `index` (from 0): waits for each new run and helps with its tasks when
    // the run allows that many threads, until the pool stops.
    void work(std::size_t index, std::uint32_t seen);
    // Takes and runs tasks of the current run until none is left to take.
    void runTasksOf();
    // Waits until the generation moves past `seen`; returns the new one.
    std::uint32_t waitForRunAfter(std::uint32_t seen);
    void waitUntilAllFinished();

    std::vector<std::thread> m_threads;
    std::uint64_t m_runsDone = 0; // the caller's alone
    const Task* m_task = nullptr; // read only by a thread that has taken one of its tasks
    // Each on a cache line of its own: the threads poll the first two while others write.
    // The number of the current run; the threads sleep on it.
    alignas(64) std::atomic<std::uint32_t> m_generation {0};
    std::atomic<std::uint32_t> m_sleepers {0};
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_spinAfterRun {false}; // whether the threads watch after this run
    std::atomic<std::size_t> m_helpers {0}; // the pool's threads that help with this run
    // The run's task count (high half) and how many times a task was asked for (low half): a
    // thread takes task i by counting i up to i + 1, and finds none left once i reaches the
    // count. A thread that comes late from an earlier run can only take a task of the current
    // one, which it then runs: a run begins only once all tasks of the last one have returned.
    alignas(64) std::atomic<std::uint64_t> m_taken {0};
    // Tasks of the current run that have not returned yet; the calling thread sleeps on it.
    alignas(64) std::atomic<std::uint32_t> m_unfinished {0};
    std::atomic<bool> m_callerSleeps {false};
};

} // namespace qel
