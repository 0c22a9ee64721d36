/*
 * Pins the output of the JSON writer and its string helpers, character for character. A table of
 * strings goes through jsonString and isValidUtf8 side by side, so each row fixes both the quoted
 * text and the verdict on the bytes. Separate tests cover the hexadecimal form and one chained
 * document that nests arrays and objects.
 */
#include "measurement/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace qel {
namespace {

struct StringCase {
    const char* name;
    std::string text;
    std::string json;
    bool validUtf8;
    friend void PrintTo(const StringCase& row, std::ostream* os) { *os << row.name; }
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> { };

TEST_P(JsonStringTest, EscapesWhatJsonNeedsAndMarksInvalidBytes)
{
    EXPECT_EQ(jsonString(GetParam().text), GetParam().json);
    EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().validUtf8);
}

// A byte that is not valid UTF-8 becomes an escaped backslash, x and two hex digits: e9 is written
// \\xe9, which a parser reads back as the four characters \xe9. In BrokenSequence the 28 between
// two bad bytes is a plain bracket and stays.
INSTANTIATE_TEST_SUITE_P(Cases, JsonStringTest,
    ::testing::Values(StringCase {"Plain", "/data/a.bmp", "\"/data/a.bmp\"", true},
        StringCase {"Empty", "", "\"\"", true},
        StringCase {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\"", true},
        StringCase {"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", true},
        StringCase {
            "OtherControls", std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\"", true},
        StringCase {"Delete", "\x7f", "\"\x7f\"", true},
        StringCase {"TwoToFourBytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
            "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", true},
        StringCase {"Latin1Byte", "caf\xe9.bmp", "\"caf\\\\xe9.bmp\"", false},
        StringCase {"Truncated", "a\xe2\x82", "\"a\\\\xe2\\\\x82\"", false},
        StringCase {"BrokenSequence", "\xe2\x28\xa1", "\"\\\\xe2(\\\\xa1\"", false},
        StringCase {"Overlong", "\xc0\xaf", "\"\\\\xc0\\\\xaf\"", false},
        StringCase {"OverlongThreeBytes", "\xe0\x80\xaf", "\"\\\\xe0\\\\x80\\\\xaf\"", false},
        StringCase {"Surrogate", "\xed\xa0\x80", "\"\\\\xed\\\\xa0\\\\x80\"", false},
        StringCase {
            "AboveTheLastCodePoint", "\xf4\x90\x80\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\"", false},
        StringCase {"LastCodePoint", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexBytesTest, WritesTwoLowercaseDigitsPerByte)
{
    // The explicit length 4 keeps the final zero byte, where a plain C string would end.
    EXPECT_EQ(hexBytes(std::string("/a\xff\x00", 4)), "2f61ff00");
}

TEST(JsonWriterTest, PutsCommasBetweenMembersAndElements)
{
    JsonWriter json;
    json.beginObject();
    json.key("a").integer(1);
    json.key("b")
        .beginArray()
        .number(0.5)
        .null()
        .boolean(true)
        .beginObject()
        .endObject()
        .endArray();
    // JSON has no NaN, so it and an empty optional both end as null.
    json.key("c").number(std::numeric_limits<double>::quiet_NaN());
    json.key("d").number(std::optional<double>());
    json.key("e").beginArray().endArray();
    json.key("f").string("x");
    json.endObject();
    EXPECT_EQ(json.text(), R"({"a":1,"b":[0.5,null,true,{}],"c":null,"d":null,"e":[],"f":"x"})");
}

} // namespace
} // namespace qel
