#include "imaging/core/camera/VideoBackgroundCall.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qel {

namespace {

struct CallState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

} // namespace

bool runWithin(std::chrono::milliseconds bound, std::function<void()> work,
    std::function<void()> whenAbandoned)
{
    auto state = std::make_shared<CallState>();
    // Detached: a thread blocked for ever must not be joined by anyone. It holds the state and
    // the functions by value, so it outlives its caller safely.
    // Detached: a thread blocked for ever must not be joined by anyone. It holds the state and
    // the functions by value, so it outlives its caller safely. Whatever the functions hold is
    // released before the caller hears of the end, so nothing of the work is alive after a
    // call that returned true.
    std::thread([state, work = std::move(work),
                    whenAbandoned = std::move(whenAbandoned)]() mutable {
        work();
        work = nullptr;
        std::unique_lock lock(state->mutex);
        state->done = true;
        if (state->abandoned) {
            lock.unlock();
            whenAbandoned();
            return;
        }
        whenAbandoned = nullptr;
        lock.unlock();
        state->finished.notify_all();
    }).detach();

    std::unique_lock lock(state->mutex);
    if (state->finished.wait_for(lock, bound, [&] { return state->done; }))
        return true;
    state->abandoned = true;
    return false;
}

} // namespace qel
