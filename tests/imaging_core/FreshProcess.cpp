/*
 * Starts the running test binary a second time, filtered to the current test, and reports how that
 * run ended. A test first asks inFreshProcess; in the parent it is false and the test hands over
 * to expectPassesInFreshProcess, while in the child an environment variable holding the test's
 * name makes it true and the real body runs. The child writes to a temporary file, which the
 * parent reads once the child is gone. All of this needs a running test, since the name comes from
 * GoogleTest's current test.
 */
#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace qel::test {

namespace {

constexpr const char* childMarker = "QEL_FRESH_PROCESS_TEST";

std::string currentTestName()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

// The name must match too, so a marker set for one test does not count for another.
bool inFreshProcess()
{
    const char* marker = std::getenv(childMarker);
    return marker && currentTestName() == marker;
}

FreshProcessOutcome runFreshProcess(std::chrono::seconds limit)
{
    FreshProcessOutcome outcome;
    const auto name = currentTestName();
    auto outputPath = testing::TempDir() + "qel-fresh-process-XXXXXX";
    // mkstemp writes the final name over the X's, so outputPath names the real file from here on.
    const int output = mkstemp(outputPath.data());
    if (output < 0) {
        ADD_FAILURE() << "cannot make a file for the child's output";
        return outcome;
    }

    std::string filter = "--gtest_filter=" + name;
    std::string marker = std::string(childMarker) + "=" + name;
    std::string program = "/proc/self/exe";
    // These are pointers into the strings above, which must stay alive and unchanged until the
    // spawn; the null ends the list.
    std::vector<char*> arguments {program.data(), filter.data(), nullptr};
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and joined by a colon: detect_leaks=0 becomes
    // detect_leaks=0:allocator_may_return_null=1.
    std::string asan = std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "")
        + (asanOptions && *asanOptions ? ":" : "") + "allocator_may_return_null=1";
    std::vector<char*> environment {marker.data(), asan.data()};
    for (char** entry = environ; *entry; ++entry) {
        // The marker and ASAN_OPTIONS are already in the list, and a second entry of the same name
        // would leave it open which one the child sees.
        const std::string_view variable(*entry);
        // The child must not write over the parent's report of its run either.
        if (!variable.starts_with(std::string(childMarker) + "=")
            && !variable.starts_with("ASAN_OPTIONS=") && !variable.starts_with("GTEST_OUTPUT="))
            environment.push_back(*entry);
    }
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one open file and so one write position; neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    pid_t child = 0;
    // The error number is the return value here; errno is not used.
    const int spawned = posix_spawn(
        &child, program.c_str(), &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": error " << spawned;
        unlink(outputPath.c_str());
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t waited = 0;
    // waitpid runs before the clock is looked at, so a child that ends during the last sleep still
    // counts as finished.
    while ((waited = waitpid(child, &status, WNOHANG)) == 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waited == 0) {
        kill(child, SIGKILL);
        // Waiting again after the kill leaves no zombie and ensures the output is complete before
        // it is read. The signal field stays 0, as finished already tells of the kill.
        waitpid(child, &status, 0);
    } else {
        outcome.finished = true;
        if (WIFEXITED(status))
            outcome.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
    }
    outcome.output = readWhole(outputPath);
    unlink(outputPath.c_str());
    return outcome;
}

void expectPassesInFreshProcess(std::chrono::seconds limit)
{
    const auto outcome = runFreshProcess(limit);
    EXPECT_TRUE(outcome.finished) << "still running after " << limit.count() << " s; its output:\n"
                                  << outcome.output;
    if (!outcome.finished)
        return;
    EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal << "; its output:\n"
                                 << outcome.output;
    EXPECT_EQ(outcome.exitStatus, 0) << "its output:\n" << outcome.output;
    // A child that ran nothing (a filter that matched no test) exits 0 too.
    EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test"), std::string::npos)
        << "the test did not run alone in the child; its output:\n"
        << outcome.output;
}

} // namespace qel::test
