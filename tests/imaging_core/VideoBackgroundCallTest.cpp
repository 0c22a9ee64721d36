// Work run with a bound on a thread of its own: the caller goes on after the bound, and the
// work, once it ends, is cleaned up on its own thread.
#include "imaging/core/camera/VideoBackgroundCall.h"

#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace qel {
namespace {

using std::chrono::milliseconds;

TEST(VideoBackgroundCall, WorkThatEndsInTimeIsNotAbandoned)
{
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<int>(0);
    EXPECT_TRUE(runWithin(
        milliseconds(60000), [result] { *result = 42; }, [abandoned] { abandoned->store(true); }));
    EXPECT_EQ(*result, 42) << "the work has finished when the call returns";
    EXPECT_FALSE(abandoned->load());
    EXPECT_EQ(result.use_count(), 1) << "the work's own copy is released before the return";
}

TEST(VideoBackgroundCall, WorkThatBlocksIsLeftToItsThreadAndCleanedUpWhenItEnds)
{
    // A call that waited for the work would never return: a process of its own guards it.
    if (!test::inFreshProcess())
        return test::expectPassesInFreshProcess(std::chrono::seconds(60));
    auto release = std::make_shared<std::promise<void>>();
    auto cleanedUp = std::make_shared<std::promise<void>>();
    auto blocked = release->get_future().share();
    EXPECT_FALSE(runWithin(
        milliseconds(20), [blocked] { blocked.wait(); }, [cleanedUp] { cleanedUp->set_value(); }));

    auto cleaned = cleanedUp->get_future();
    EXPECT_EQ(cleaned.wait_for(milliseconds(50)), std::future_status::timeout)
        << "nothing is cleaned up while the work still runs";
    release->set_value();
    EXPECT_EQ(cleaned.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

} // namespace
} // namespace qel
