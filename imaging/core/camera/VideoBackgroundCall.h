#pragma once

#include <chrono>
#include <functional>

namespace qel {

// Runs work that may block for ever (a GStreamer state change on a wedged device) on a thread
// of its own, and waits for it at most a bound, so that the caller's thread always goes on.
//
// Returns true when the work finished within the bound. Otherwise the thread is left to
// finish in the background: once the work returns, whenAbandoned runs on that thread (to stop
// and release what the work was holding). Both functions must own, by value, everything they
// touch: the caller may be gone when they run.
bool runWithin(std::chrono::milliseconds bound, std::function<void()> work,
    std::function<void()> whenAbandoned);

} // namespace qel
