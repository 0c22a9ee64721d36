/*
 * Compares visibleText's output with the expected text for each row of a table. The rows cover
 * control characters, which must come out as escapes, and ordinary or incomplete UTF-8, which must
 * pass through unchanged.
 */
#include "support/VisibleText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qel {
namespace {

using namespace std::string_literals;

struct VisibleCase {
    const char* name;
    std::string text;
    std::string shown;
    // Lets GoogleTest print a row by its name instead of its raw bytes.
    friend void PrintTo(const VisibleCase& row, std::ostream* os) { *os << row.name; }
};

class VisibleTextCase : public testing::TestWithParam<VisibleCase> { };

TEST_P(VisibleTextCase, WritesControlCharactersOut)
{
    EXPECT_EQ(visibleText(GetParam().text), GetParam().shown);
}

// The s suffix keeps the text after the NUL, and the split literal stops \x9b from taking the b as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(Cases, VisibleTextCase,
    testing::Values(VisibleCase {"PlainTextStays", "/ini/camera 1.ini", "/ini/camera 1.ini"},
        VisibleCase {"Nul", "a\0b"s, "a\\x00b"}, VisibleCase {"Tab", "a\tb", "a\\tb"},
        VisibleCase {"LineEnds", "a\r\nb", "a\\x0d\\x0ab"},
        VisibleCase {"EscapeSequence", "\x1b[31mred", "\\x1b[31mred"},
        VisibleCase {"Delete", "\x7f", "\\x7f"},
        VisibleCase {"C1ControlInUtf8",
            "a\xc2\x9b"
            "b",
            "a\\u009bb"},
        VisibleCase {
            "OtherUtf8Stays", "\xc3\xa4\xc2\xa0\xe2\x82\xac", "\xc3\xa4\xc2\xa0\xe2\x82\xac"},
        VisibleCase {"LoneLeadByteAtTheEndStays", "a\xc2", "a\xc2"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
