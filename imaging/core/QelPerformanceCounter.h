#pragma once

namespace qel {

// The elapsed-time counter component (QelPerformanceCounter1).
class QelPerformanceCounter {
public:
    virtual ~QelPerformanceCounter() = default;

    virtual void Start() = 0;
    // Milliseconds since the last Start, with a fraction (0 before any Start).
    virtual void GetTime(double& elapsed) = 0;
};

} // namespace qel
