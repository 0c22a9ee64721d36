/*
 * Fixes the limits at which measurement parameters are refused or corrected, and the exact message
 * for each refusal. The checks of divisions and area limits return an optional message, where
 * nullopt means accepted. A threshold is not refused but pulled into the range 0 to 255, together
 * with the text to show for it.
 */
#include "measurement/MeasurementParameters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qel {
namespace {

const MeasurementMessage divisionsMessage {
    "Number of division should specify two or more numerical values.", true, "Error"};
const MeasurementMessage minimumMessage {
    "The minimum area should set up one or more numerical values.", true, "Error"};
const MeasurementMessage orderMessage {
    "Please set up to become the minimum area < maximum area.", true, "Error"};

TEST(MeasurementParameters, DivisionsFromTwo)
{
    EXPECT_EQ(checkDivisions(1), divisionsMessage);
    EXPECT_EQ(checkDivisions(0), divisionsMessage);
    EXPECT_EQ(checkDivisions(-5), divisionsMessage);
    EXPECT_EQ(checkDivisions(2), std::nullopt);
}

struct LimitsCase {
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    // Empty when the pair of limits is accepted.
    std::optional<MeasurementMessage> expected;
    friend void PrintTo(const LimitsCase& row, std::ostream* os) { *os << row.name; }
};

class AreaLimitsTest : public ::testing::TestWithParam<LimitsCase> { };

TEST_P(AreaLimitsTest, GiveTheirMessage)
{
    EXPECT_EQ(checkAreaLimits(GetParam().minimum, GetParam().maximum), GetParam().expected);
}

// The minimum must be at least 1 and strictly below the maximum: 5 and 5 is refused, 1 and 2
// passes.
INSTANTIATE_TEST_SUITE_P(Cases, AreaLimitsTest,
    ::testing::Values(LimitsCase {"MinimumZero", 0, 300, minimumMessage},
        // The minimum is tested first, whatever the maximum.
        LimitsCase {"MinimumZeroAboveMaximum", 0, -1, minimumMessage},
        LimitsCase {"Equal", 5, 5, orderMessage},
        LimitsCase {"MinimumAbove", 301, 300, orderMessage},
        LimitsCase {"SmallestAccepted", 1, 2, std::nullopt},
        LimitsCase {"Defaults", 5, 300, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasurementParameters, OtherMessages)
{
    // The code goes into the text with its sign. The outer parentheses stop the macro from
    // splitting its arguments at the commas inside the braces.
    EXPECT_EQ(analyserErrorMessage(-3), (MeasurementMessage {"Error:-3", true, "Error"}));
    EXPECT_EQ(imageDepthMessage(),
        (MeasurementMessage {
            "Image BPP=1 / other than eight were inputted.", false, "Input image error"}));
}

struct ThresholdCase {
    const char* name;
    std::int32_t threshold;
    std::int32_t value;
    // Set only when clamping changed the value, so text that was already in range is left alone.
    std::optional<std::string> written;
    friend void PrintTo(const ThresholdCase& row, std::ostream* os) { *os << row.name; }
};

class ClampThresholdTest : public ::testing::TestWithParam<ThresholdCase> { };

TEST_P(ClampThresholdTest, ClampsAndWritesBackWithABlank)
{
    const auto clamped = clampThreshold(GetParam().threshold);
    EXPECT_EQ(clamped.value, GetParam().value);
    EXPECT_EQ(clamped.textWrittenBack, GetParam().written);
}

// 300 becomes 255 with the text " 255", leading blank included. The limits 0 and 255 are
// themselves in range and give no text.
INSTANTIATE_TEST_SUITE_P(Cases, ClampThresholdTest,
    ::testing::Values(ThresholdCase {"Above", 300, 255, " 255"},
        ThresholdCase {"Below", -7, 0, " 0"}, ThresholdCase {"Top", 255, 255, std::nullopt},
        ThresholdCase {"Bottom", 0, 0, std::nullopt},
        ThresholdCase {"Middle", 128, 128, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
