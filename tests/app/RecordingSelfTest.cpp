/*
 * Checks which calls a CallLog makes throw: an entry in failing matches a whole call text or the
 * name before its parenthesis.
 */
#include "tests/support/Recording.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qel::test {
namespace {

TEST(CallLog, FailsByWholeTextOrByMethodName)
{
    CallLog log;
    log.failing = {"QelBlob1.Execute", "QelImageOrg.BitsPerPixel"};
    EXPECT_THROW(log.add("QelBlob1.Execute(QelImageBin)"), std::runtime_error);
    EXPECT_THROW(log.add("QelImageOrg.BitsPerPixel"), std::runtime_error);
    EXPECT_NO_THROW(log.add("QelImageOrg.BitsPerPixel=8"));
    // Throwing calls are recorded too.
    EXPECT_EQ(log.calls.size(), 3u);
}

} // namespace
} // namespace qel::test
