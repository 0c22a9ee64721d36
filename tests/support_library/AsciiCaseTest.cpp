/*
 * Runs lowerAscii over one table in both its forms: each row's text is lowered as a whole string,
 * then byte by byte, and both must agree with the same expected text.
 */
#include "support/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

struct CaseRow {
    const char* name;
    std::string text;
    std::string lowered;
};

class LowerAsciiTest : public testing::TestWithParam<CaseRow> { };

TEST_P(LowerAsciiTest, LowersOnlyTheLettersAToZ)
{
    EXPECT_EQ(lowerAscii(GetParam().text), GetParam().lowered);
    // Positions in text also index lowered, so both strings of a row must have the same length.
    for (std::size_t i = 0; i < GetParam().text.size(); ++i)
        EXPECT_EQ(lowerAscii(GetParam().text[i]), GetParam().lowered[i]) << "byte " << i;
}

// The length 5 in the last row keeps the NUL and the X after it in the string.
INSTANTIATE_TEST_SUITE_P(Texts, LowerAsciiTest,
    testing::Values(CaseRow {"Empty", "", ""},
        CaseRow {"Letters", "VideoSource=V4L2", "videosource=v4l2"},
        // '@' and '[' lie just outside A..Z, '`' and '{' just outside a..z.
        CaseRow {"NeighboursOfTheLetters", "@AZ[`az{", "@az[`az{"},
        CaseRow {"Utf8StaysAsItIs", "\xC3\x84RGER.INI", "\xC3\x84rger.ini"},
        CaseRow {"HighBytesAndControls", std::string("\xFF\x80\t\0X", 5),
            std::string("\xFF\x80\t\0x", 5)}),
    [](const testing::TestParamInfo<CaseRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
