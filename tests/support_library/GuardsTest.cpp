/*
 * Runs the guards with bodies that throw and bodies that finish, and checks what each leaves
 * behind. The first two report success as a bool, so their tests compare that answer with the
 * steps noted in a vector. The handler guard is checked by the text it writes to stderr.
 */
#include "support/Guards.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qel {
namespace {

TEST(GuardsTest, ResumeOnErrorSkipsTheRestOfAFailingStepOnlyAndSaysSo)
{
    std::vector<int> done;
    EXPECT_FALSE(resumeOnError([&] {
        done.push_back(1);
        throw std::runtime_error("step fails");
    }));
    EXPECT_TRUE(resumeOnError([&] { done.push_back(2); }));
    // The inner parentheses keep the comma in {1, 2} from splitting the macro's arguments.
    EXPECT_EQ(done, (std::vector<int> {1, 2}));
}

TEST(GuardsTest, StopAtFirstFailureKeepsWhatRanBeforeTheFailureAndRunsNothingAfterIt)
{
    std::vector<int> done;
    const bool ranToItsEnd = stopAtFirstFailure([&] {
        done.push_back(1);
        throw 7; // not a std::exception: a component may throw anything
        done.push_back(2);
    });
    EXPECT_FALSE(ranToItsEnd);
    EXPECT_EQ(done, std::vector<int> {1});
    EXPECT_TRUE(stopAtFirstFailure([&] { done.push_back(3); }));
}

struct HandlerFailure {
    const char* name;
    // A plain function pointer, so a row's lambda can't capture anything.
    void (*body)();
    const char* logged;
};

class HandlerGuardTest : public testing::TestWithParam<HandlerFailure> { };

TEST_P(HandlerGuardTest, LogsTheFailureUnderTheHandlersNameAndLetsNothingOut)
{
    testing::internal::CaptureStderr();
    runHandler("OK click", GetParam().body);
    // Compares the whole output, so the empty text of the Succeeds row demands that nothing is
    // logged.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(Failures, HandlerGuardTest,
    testing::Values(HandlerFailure {"Succeeds", [] {}, ""},
        HandlerFailure {"StandardException", [] { throw std::runtime_error("no memory"); },
            "OK click failed: no memory\n"},
        HandlerFailure {"AnythingElse", [] { throw 1; }, "OK click failed\n"}),
    [](const testing::TestParamInfo<HandlerFailure>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace qel
