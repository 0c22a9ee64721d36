#pragma once

#include <exception>
#include <utility>

namespace qel {

// The three ways a piece of work meets a failure (an exception from a component call, a number
// that does not fit). Each guard is noexcept: no failure leaves it.

// Runs one step of a handler that runs "with resume on error": a failure of the step (an
// exception from a component call, a number that does not fit) skips the rest of that step
// without a message, and the handler goes on with its next step. Returns whether the step
// ran to its end.
template <typename Step> bool resumeOnError(Step&& step) noexcept
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        return false;
    }
}

// Runs a command that runs without resume on error: the first failing call ends the command
// there, without a message, and what the calls before it did stays done. Returns whether the
// command ran to its end, so that a command may still tell the operator it failed.
template <typename Command> bool stopAtFirstFailure(Command&& command) noexcept
{
    try {
        std::forward<Command>(command)();
        return true;
    } catch (...) {
        return false;
    }
}

// Writes "HANDLER failed: REASON" (or "HANDLER failed" without a reason) to the standard error
// stream, where Qt's own warnings go.
void logHandlerFailure(const char* handler, const char* reason) noexcept;

// Runs an event handler's body so that no exception leaves the Qt slot that called it: a
// failure ends the handler where it arose and is logged under the handler's name, and the
// window stays usable.
template <typename Body> void runHandler(const char* handler, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& failure) {
        logHandlerFailure(handler, failure.what());
    } catch (...) {
        logHandlerFailure(handler, nullptr);
    }
}

} // namespace qel
