/*
 * Checks two helpers by table: numberOfText, which turns text into a 32-bit integer, and
 * FilterNumericKey, which passes a key code on or replaces it by 0. Each table row runs as a test
 * named after the row. A separate test gives numberOfText about a million characters.
 */
#include "common/Module1.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace qel {
namespace {

struct NumberCase {
    const char* name;
    QString text;
    // Zero stands for text without a number and for a number out of range too, so the result alone
    // does not tell these from a real "0".
    std::int32_t expected;
};

class NumberOfTextTest : public ::testing::TestWithParam<NumberCase> { };

TEST_P(NumberOfTextTest, ReadsTheLeadingNumber)
{
    EXPECT_EQ(numberOfText(GetParam().text), GetParam().expected) << GetParam().text.toStdString();
}

// A tie goes to the even neighbour: 127.5 and 128.5 both give 128, 2.5 gives 2. Blanks, tabs and
// line feeds are skipped even between digits, so " 1 2" reads as 12, whereas a carriage return
// ends the number.
INSTANTIATE_TEST_SUITE_P(Table, NumberOfTextTest,
    ::testing::Values(NumberCase {"Plain", QStringLiteral("300"), 300},
        NumberCase {"MinusSeven", QStringLiteral("-7"), -7},
        NumberCase {"HalfDownToEven", QStringLiteral("127.5"), 128},
        NumberCase {"HalfUpToEven", QStringLiteral("128.5"), 128},
        NumberCase {"ElevenNinesOutOfRange", QStringLiteral("99999999999"), 0},
        NumberCase {"Empty", QString(), 0}, NumberCase {"Letters", QStringLiteral("abc"), 0},
        NumberCase {"BlanksInside", QStringLiteral(" 1 2"), 12},
        NumberCase {"Exponent", QStringLiteral("1e3"), 1000},
        NumberCase {"MinusHalf", QStringLiteral("-0.5"), 0},
        NumberCase {"TwoAndAHalf", QStringLiteral("2.5"), 2},
        NumberCase {"ThreeAndAHalf", QStringLiteral("3.5"), 4},
        NumberCase {"TrailingLetters", QStringLiteral("12abc"), 12},
        NumberCase {"NegativeExponent", QStringLiteral("1.5e-1"), 0},
        NumberCase {"PlusSign", QStringLiteral("+4"), 4},
        NumberCase {"TabsAndLineFeeds", QStringLiteral("\t2\n5"), 25},
        NumberCase {"CarriageReturnStops", QStringLiteral("2\r5"), 2},
        NumberCase {"ExponentWithoutDigits", QStringLiteral("7e"), 7},
        NumberCase {"ExponentSignWithoutDigits", QStringLiteral("7e-x"), 7},
        NumberCase {"LeadingPoint", QStringLiteral(".6"), 1},
        NumberCase {"LonePoint", QStringLiteral("."), 0},
        NumberCase {"LoneSign", QStringLiteral("-"), 0},
        NumberCase {"CommaIsNoSeparator", QStringLiteral("3,7"), 3},
        NumberCase {"Int32Max", QStringLiteral("2147483647"), 2147483647},
        NumberCase {"Int32Min", QStringLiteral("-2147483648"), -2147483647 - 1},
        NumberCase {"JustAboveInt32Max", QStringLiteral("2147483647.5"), 0},
        NumberCase {"HugeExponent", QStringLiteral("1e400"), 0},
        NumberCase {"FullWidthDigitIsNoDigit", QString::fromUtf16(u"\uFF11"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberOfText, MegabyteOfDigitsGivesZeroWithoutTrouble)
{
    // 1 << 20 is 1,048,576 characters. The nines leave the int32 range and give 0; in the next
    // check reading stops at the first x and keeps the 5.
    EXPECT_EQ(numberOfText(QString(1 << 20, u'9')), 0);
    EXPECT_EQ(numberOfText(QStringLiteral("5") + QString(1 << 20, u'x')), 5);
}

struct KeyCase {
    const char* name;
    std::int16_t code;
    bool admitted;
};

class FilterNumericKeyTest : public ::testing::TestWithParam<KeyCase> { };

TEST_P(FilterNumericKeyTest, AdmitsOnlyDigitsAndBackspace)
{
    // A mutable copy, because the filter changes its argument as well as returning the result: 47
    // must leave 0 in both, 48 must leave 48.
    std::int16_t code = GetParam().code;
    const std::int16_t expected = GetParam().admitted ? GetParam().code : 0;
    EXPECT_EQ(FilterNumericKey(code), expected);
    EXPECT_EQ(code, expected);
}

// Codes 47 and 58 lie directly outside the digits 48 to 57 and pin both ends of the range.
INSTANTIATE_TEST_SUITE_P(Table, FilterNumericKeyTest,
    ::testing::Values(KeyCase {"Zero", 48, true}, KeyCase {"Nine", 57, true},
        KeyCase {"Backspace", 8, true}, KeyCase {"Slash", 47, false}, KeyCase {"Colon", 58, false},
        KeyCase {"LetterA", 65, false}, KeyCase {"Minus", 45, false}, KeyCase {"Point", 46, false},
        KeyCase {"Blank", 32, false}, KeyCase {"Enter", 13, false}, KeyCase {"Escape", 27, false},
        KeyCase {"CtrlC", 3, false}, KeyCase {"CtrlH", 7, false}, KeyCase {"Tab", 9, false},
        KeyCase {"Negative", -32000, false}, KeyCase {"MinusOne", -1, false},
        KeyCase {"NUL", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
