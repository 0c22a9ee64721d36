#pragma once

#include <utility>

namespace qel {

// Runs one step of a handler that runs "with resume on error": a failure of the step (an
// exception from a component call, a number that does not fit) skips the rest of that step
// without a message, and the handler goes on with its next step. Returns whether the step
// ran to its end.
template <typename Step>
bool resumeOnError(Step&& step) noexcept
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qel
