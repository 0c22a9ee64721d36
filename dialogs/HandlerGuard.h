#pragma once

#include <QtGlobal>

#include <exception>

namespace qel {

// Runs an event handler's body so that no exception leaves the Qt slot that called it: a
// failure ends the handler where it arose and is logged, and the window stays usable.
template <typename Body> void runHandler(const char* handler, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& failure) {
        qWarning("%s failed: %s", handler, failure.what());
    } catch (...) {
        qWarning("%s failed", handler);
    }
}

} // namespace qel
