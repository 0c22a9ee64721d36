#pragma once

#include "imaging/core/QelPerformanceCounter.h"

#include <chrono>
#include <optional>

namespace qel {

// Elapsed time from the monotonic clock, immune to changes of the wall clock.
class SteadyClockCounter final : public QelPerformanceCounter {
public:
    void Start() override;
    void GetTime(double& elapsed) override;

private:
    std::optional<std::chrono::steady_clock::time_point> m_start;
};

} // namespace qel
