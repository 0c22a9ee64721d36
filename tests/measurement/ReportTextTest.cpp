/*
 * Pins the text of the report and of its time field to exact strings. Whole reports are compared
 * for a default set of classes, for numbers wider than their fields and for no classes at all.
 * Larger class counts are checked by line count, line ends and the last line only. The time format
 * has its own table of cases, run through a parameterized test.
 */
#include "measurement/ReportText.h"
#include "measurement/AreaClasses.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qel {
namespace {

TEST(ReportText, DefaultsByteForByte)
{
    // The step is (300 - 5) / 20 = 14.75, and the expected text shows exact halves going to the
    // even integer: 34.5 becomes 34, 93.5 becomes 94, 152.5 becomes 152.
    const auto boundaries = classBoundaries(20, 5, 300);
    std::vector<std::int32_t> counts(20, 0);
    // A one-digit count shows the padding and a five-digit one fills more than the four places;
    // the other classes must be printed although they are empty.
    counts[0] = 3;
    counts[19] = 12345;
    const std::string expected = "Time : 12.34ms\r\n"
                                 "Detection number : 12348\r\n"
                                 "\r\n"
                                 "Area range           Number\r\n"
                                 "     5 -     20 :    3\r\n"
                                 "    20 -     34 :    0\r\n"
                                 "    34 -     49 :    0\r\n"
                                 "    49 -     64 :    0\r\n"
                                 "    64 -     79 :    0\r\n"
                                 "    79 -     94 :    0\r\n"
                                 "    94 -    108 :    0\r\n"
                                 "   108 -    123 :    0\r\n"
                                 "   123 -    138 :    0\r\n"
                                 "   138 -    152 :    0\r\n"
                                 "   152 -    167 :    0\r\n"
                                 "   167 -    182 :    0\r\n"
                                 "   182 -    197 :    0\r\n"
                                 "   197 -    212 :    0\r\n"
                                 "   212 -    226 :    0\r\n"
                                 "   226 -    241 :    0\r\n"
                                 "   241 -    256 :    0\r\n"
                                 "   256 -    270 :    0\r\n"
                                 "   270 -    285 :    0\r\n"
                                 "   285 -    300 : 12345\r\n";
    EXPECT_EQ(reportText(12.344, 12348, boundaries, counts, "."), expected);
}

TEST(ReportText, FieldsGrowAndNeverCut)
{
    // Seven digits exceed the six places of a boundary. The detection number 7 is not the sum of
    // the counts, so it has to come from the argument.
    const std::vector<std::int32_t> boundaries {1000000, 5000000, 9000000};
    const std::vector<std::int32_t> counts {7, -12345};
    EXPECT_EQ(reportText(0, 7, boundaries, counts, "."),
        "Time : 0.00ms\r\nDetection number : 7\r\n\r\nArea range           Number\r\n"
        "1000000 - 5000000 :    7\r\n"
        "5000000 - 9000000 : -12345\r\n");
}

// Every line of the report ends in CR LF: no line feed without its carriage return before it,
// no carriage return without its line feed after it, nothing after the last line end.
::testing::AssertionResult everyLineEndsInCrLf(const std::string& text)
{
    // Each byte is checked against its neighbour; the tests for the first and last position come
    // first, so that no index leaves the text.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))
            return ::testing::AssertionFailure() << "bare carriage return at byte " << at;
        if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r'))
            return ::testing::AssertionFailure() << "bare line feed at byte " << at;
    }
    // An empty text has no stray byte but fails here.
    if (!text.ends_with("\r\n"))
        return ::testing::AssertionFailure() << "the last line has no line end";
    return ::testing::AssertionSuccess();
}

TEST(ReportText, OneLinePerClass)
{
    for (const std::int32_t divisions : {2, 1000}) {
        const auto boundaries = classBoundaries(divisions, 1, 100000);
        const std::vector<std::int32_t> counts(std::size_t(divisions), 0);
        const std::string text = reportText(1, 0, boundaries, counts, ".");
        std::size_t lines = 0;
        // Stepping over the two bytes found keeps the search from meeting the same line end again.
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
            ++lines;
        // The four extra lines are the time, the detection number, the blank line and the heading.
        EXPECT_EQ(lines, std::size_t(divisions) + 4) << divisions;
        EXPECT_TRUE(everyLineEndsInCrLf(text)) << divisions;
        EXPECT_TRUE(text.ends_with("100000 :    0\r\n")) << divisions;
        // With 1000 classes the step is 99.999, so the last class starts at 99900.001, printed as
        // 99900 with one space of padding. With 2 classes it starts near 50000, and the line must
        // be missing.
        EXPECT_EQ(text.find(" 99900 - 100000 :    0\r\n") != std::string::npos, divisions == 1000);
    }
}

TEST(ReportText, WithoutClassesOnlyTheHeading)
{
    EXPECT_EQ(reportText(3.5, 2, {}, {}, "."),
        "Time : 3.50ms\r\nDetection number : 2\r\n\r\nArea range           Number\r\n");
}

struct TimeCase {
    const char* name;
    double milliseconds;
    const char* separator;
    const char* expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the raw bytes of the struct.
    friend void PrintTo(const TimeCase& row, std::ostream* os) { *os << row.name; }
};

class FormatMillisecondsTest : public ::testing::TestWithParam<TimeCase> { };

TEST_P(FormatMillisecondsTest, FollowsThePattern)
{
    const auto& row = GetParam();
    EXPECT_EQ(formatMilliseconds(row.milliseconds, row.separator), row.expected);
}

// The names become test name suffixes, so they must be unique and made of letters and digits. The
// expected multi-byte text is split into two literals because the digits of 50 would otherwise be
// read as part of the hex escape before them.
INSTANTIATE_TEST_SUITE_P(Cases, FormatMillisecondsTest,
    ::testing::Values(TimeCase {"Zero", 0, ".", "0.00ms"},
        TimeCase {"BelowOne", 0.126, ".", "0.13ms"}, TimeCase {"German", 12.34, ",", "12,34ms"},
        // The stored value is rounded: 2.675 is 2.67499999..., 12.345 is 12.34500...01.
        TimeCase {"StoredValueRoundsDown", 2.675, ".", "2.67ms"},
        TimeCase {"StoredValueRoundsUp", 12.345, ",", "12,35ms"},
        TimeCase {"RoundsUpAcrossTheDigits", 9.999, ".", "10.00ms"},
        TimeCase {"NoGrouping", 123456.789, ".", "123456.79ms"},
        TimeCase {"MultiByteSeparator", 1.5, "\xd9\xab",
            "1\xd9\xab"
            "50ms"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
