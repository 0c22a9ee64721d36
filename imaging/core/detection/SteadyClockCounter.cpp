/*
 * Measures elapsed milliseconds: Start stores the current moment, and GetTime reads the span since
 * then without stopping it, or 0 before any Start.
 */
#include "imaging/core/detection/SteadyClockCounter.h"

namespace qel {

void SteadyClockCounter::Start()
{
    m_start = std::chrono::steady_clock::now();
}

void SteadyClockCounter::GetTime(double& elapsed)
{
    if (!m_start) {
        elapsed = 0;
        return;
    }
    const auto span = std::chrono::steady_clock::now() - *m_start;
    elapsed = std::chrono::duration<double, std::milli>(span).count();
}

} // namespace qel
