// The analyser's kept threads: every task of a run runs exactly once and has returned when run
// returns, whether the threads were still watching for work or had gone to sleep, whether the
// calling thread waited briefly or long; and the threads are the same from one run to the next.
#include "imaging/core/detection/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

using std::chrono::microseconds;

// How a series of runs is paced.
struct Pacing {
    const char* name;
    std::vector<std::size_t> counts; // tasks per run, run after run
    microseconds pauseBetweenRuns; // longer than WorkerPool::spinLimit: the threads sleep
    microseconds taskTime; // longer than spinLimit: the calling thread sleeps in run
    friend void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }
};

constexpr microseconds noTime {0};
constexpr microseconds longerThanSpinning = 3 * WorkerPool::spinLimit;

// The counts again and again, well past the pool's first runs (in which its threads sleep
// between runs at once).
std::vector<std::size_t> manyRuns(std::initializer_list<std::size_t> counts)
{
    std::vector<std::size_t> runs;
    while (runs.size() < 2 * WorkerPool::warmUpRuns)
        runs.insert(runs.end(), counts);
    return runs;
}

class WorkerPoolRuns : public ::testing::TestWithParam<Pacing> { };

TEST_P(WorkerPoolRuns, RunEveryTaskOnceAndReturnAfterTheLast)
{
    const Pacing& pacing = GetParam();
    WorkerPool pool;
    for (std::size_t r = 0; r < pacing.counts.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        const std::size_t count = pacing.counts[r];
        const auto calls = std::make_unique<std::atomic<int>[]>(count);
        std::atomic<std::size_t> returned {0};
        pool.run(count, [&](std::size_t task) {
            calls[task].fetch_add(1);
            // The last task to be taken is the slowest, so that run must wait for it.
            if (pacing.taskTime > noTime || task == 0)
                std::this_thread::sleep_for(
                    task == 0 ? pacing.taskTime + microseconds(200) : pacing.taskTime);
            returned.fetch_add(1);
        });
        EXPECT_EQ(returned.load(), count);
        for (std::size_t task = 0; task < count; ++task)
            ASSERT_EQ(calls[task].load(), 1) << "task " << task;
        if (pacing.pauseBetweenRuns > noTime)
            std::this_thread::sleep_for(pacing.pauseBetweenRuns);
    }
}

INSTANTIATE_TEST_SUITE_P(Pacings, WorkerPoolRuns,
    ::testing::Values(Pacing {"BackToBack", {15, 15, 3, 1, 15, 2, 40, 15, 0, 8}, noTime, noTime},
        Pacing {"AfterTheThreadsSlept", manyRuns({15, 4, 15, 1, 15}), longerThanSpinning, noTime},
        Pacing {"LongTasks", manyRuns({15, 6, 15}), noTime, longerThanSpinning},
        Pacing {"ManyShortRuns", std::vector<std::size_t>(500, 15), noTime, noTime},
        Pacing {"ManyTasks", {64, 20, 64}, noTime, noTime}),
    [](const auto& info) { return std::string(info.param.name); });

// Threads are started once: however many runs, the tasks run on at most `count` threads.
TEST(WorkerPoolThreads, AreKeptFromOneRunToTheNext)
{
    constexpr std::size_t count = 6;
    WorkerPool pool;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for (int r = 0; r < 200; ++r) {
        pool.run(count, [&](std::size_t) {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        if (r % 50 == 0)
            std::this_thread::sleep_for(longerThanSpinning);
    }
    EXPECT_LE(threads.size(), count);
}

// A run limited to fewer threads than tasks runs every task once, on no more threads than
// allowed, also after runs that used more of the pool's threads.
TEST(WorkerPoolThreads, StayWithinTheRunsLimit)
{
    constexpr std::size_t count = 12;
    constexpr std::size_t limit = 3;
    WorkerPool pool;
    pool.run(8, [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    for (int r = 0; r < 20; ++r) {
        // After the threads of the last run have stopped watching for the next one.
        std::this_thread::sleep_for(longerThanSpinning);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::vector<int> runsOfTask(count, 0);
        pool.run(
            count,
            [&](std::size_t task) {
                // Long enough for every thread that may take a task to take one.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++runsOfTask[task];
            },
            limit);
        EXPECT_LE(threads.size(), limit) << "run " << r;
        EXPECT_EQ(runsOfTask, std::vector<int>(count, 1)) << "run " << r;
    }
}

// Tasks that only run in parallel finish: each waits for all the others to have started. Every
// other run comes after the threads have gone to sleep, so they must be woken for it.
TEST(WorkerPoolThreads, RunTheTasksAtOnce)
{
    constexpr std::size_t count = 4;
    WorkerPool pool;
    for (int r = 0; r < 40; ++r) {
        std::atomic<std::size_t> started {0};
        std::atomic<bool> gaveUp {false};
        pool.run(count, [&](std::size_t) {
            started.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (started.load() < count)
                if (std::chrono::steady_clock::now() > until) {
                    gaveUp = true;
                    return;
                }
        });
        ASSERT_FALSE(gaveUp.load()) << "run " << r;
        if (r % 2 == 1)
            std::this_thread::sleep_for(longerThanSpinning);
    }
}

} // namespace
} // namespace qel
