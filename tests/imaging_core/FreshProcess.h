#pragma once

// Runs the current test again, alone, in a process of its own: for tests that need a GStreamer
// started by themselves, resource limits that must touch no other test, or a guard against a
// call that never returns.

#include <chrono>
#include <string>

namespace qel::test {

// True in the process that runFreshProcess started for the current test.
bool inFreshProcess();

struct FreshProcessOutcome {
    bool finished = false; // false: killed at the time limit
    int exitStatus = -1; // when it exited
    int signal = 0; // when a signal ended it (SIGABRT from a GLib abort, for one)
    std::string output; // its standard output and error
};

// Runs the current test (by its full name) in a new process of this test binary and waits at
// most limit for it; a process still running then is killed. AddressSanitizer, when present,
// is told to let an allocation fail as it would without it, so that tests of running out of
// memory see what a plain build sees.
FreshProcessOutcome runFreshProcess(std::chrono::seconds limit);

// The usual use: the test passes exactly when its run in the fresh process exits with success
// within the limit; the child's output comes with any failure.
void expectPassesInFreshProcess(std::chrono::seconds limit);

} // namespace qel::test
