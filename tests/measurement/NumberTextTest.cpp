/*
 * Checks that numbers turn into text and back without loss. Two tables of named cases pin down
 * exact results: one for numberText, which writes a double, and one for positiveNumberOfText,
 * which reads one and gives an empty optional for text it rejects. A last test sends random
 * doubles through numberText and std::from_chars, and then covers the integer overload.
 */
#include "measurement/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <random>

namespace qel {
namespace {

struct NumberCase {
    const char* name;
    double value;
    const char* text;
    friend void PrintTo(const NumberCase& row, std::ostream* os) { *os << row.name; }
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> { };

TEST_P(NumberTextTest, IsTheShortestTextThatReadsBack)
{
    EXPECT_EQ(numberText(GetParam().value), GetParam().text);
}

// A third needs sixteen digits to read back as the same double. Negative zero loses its sign, and
// values that are not finite give an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, NumberTextTest,
    ::testing::Values(NumberCase {"Tenth", 0.1, "0.1"}, NumberCase {"Whole", 42, "42"},
        NumberCase {"Third", 1.0 / 3.0, "0.3333333333333333"}, NumberCase {"Large", 1e22, "1e+22"},
        NumberCase {"Small", 2.5e-7, "2.5e-07"}, NumberCase {"Negative", -12.75, "-12.75"},
        NumberCase {"NegativeZero", -0.0, "0"},
        NumberCase {"NotANumber", std::numeric_limits<double>::quiet_NaN(), ""},
        NumberCase {"Infinity", std::numeric_limits<double>::infinity(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScaleTextCase {
    const char* name;
    const char* text;
    std::optional<double> value;
    friend void PrintTo(const ScaleTextCase& row, std::ostream* os) { *os << row.name; }
};

class PositiveNumberOfTextTest : public ::testing::TestWithParam<ScaleTextCase> { };

TEST_P(PositiveNumberOfTextTest, ReadsOnlyAFinitePositiveNumberWrittenWhole)
{
    EXPECT_EQ(positiveNumberOfText(GetParam().text), GetParam().value);
}

// Rejected texts include those that merely begin with a number: "0.65um" and "0,65" must not be
// read as 0.65 or 0. "1e400" is well formed but beyond the range of a double.
INSTANTIATE_TEST_SUITE_P(Cases, PositiveNumberOfTextTest,
    ::testing::Values(ScaleTextCase {"Point", "0.65", 0.65},
        ScaleTextCase {"Exponent", "2.5e-3", 2.5e-3}, ScaleTextCase {"Whole", "3", 3.0},
        ScaleTextCase {"Empty", "", std::nullopt}, ScaleTextCase {"Zero", "0", std::nullopt},
        ScaleTextCase {"Negative", "-0.5", std::nullopt},
        ScaleTextCase {"Comma", "0,65", std::nullopt},
        ScaleTextCase {"Blank", " 0.65", std::nullopt},
        ScaleTextCase {"TrailingText", "0.65um", std::nullopt},
        ScaleTextCase {"TooLarge", "1e400", std::nullopt},
        ScaleTextCase {"Infinity", "inf", std::nullopt},
        ScaleTextCase {"NotANumber", "nan", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberTextRoundTripTest, ReadsBackToTheSameDouble)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // The shift leaves 53 bits, as many as a double's significand holds, so the conversion is
        // exact. The exponent runs from -150 to 49, which keeps each value finite and clear of the
        // subnormal range.
        const double value = std::ldexp(double(random() >> 11), int(random() % 200) - 150);
        const std::string text = numberText(value);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(back, value) << text;
    }
    // This is -(2^53 + 1), which no double can hold: a detour through double would end in 992.
    EXPECT_EQ(numberText(std::int64_t(-9007199254740993)), "-9007199254740993");
}

} // namespace
} // namespace qel
