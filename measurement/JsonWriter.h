#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The length of the well-formed UTF-8 sequence that starts at `at` (1 to 4), or 0 when the
// byte there does not start one: overlong forms, surrogates (U+D800 to U+DFFF) and code
// points above U+10FFFF are not well formed.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);
bool isValidUtf8(std::string_view text);

// Text as a JSON string literal, quotes included. Well-formed UTF-8 is copied; '"' and '\'
// are escaped, control characters written as \b \f \n \r \t or \u00XX; each byte that is not
// part of well-formed UTF-8 becomes the four characters \xHH (lowercase hex), which the JSON
// text writes as "\\xHH", as Python's "backslashreplace" does.
std::string jsonString(std::string_view text);

// The bytes in lowercase hex, two digits each.
std::string hexBytes(std::string_view bytes);

// Writes one JSON text without white space, the commas put in by itself. Numbers are written
// by numberText (shortest round trip, C locale); a number that is not finite, or an absent
// optional, is written null. The calls must nest properly (a key before each value in an
// object); the writer does not check.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& number(double value);
    JsonWriter& number(const std::optional<double>& value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& string(std::string_view text);
    JsonWriter& null();

    const std::string& text() const { return m_text; }

private:
    void beforeValue();

    std::string m_text;
    std::vector<bool> m_firstInContainer;
    bool m_afterKey = false;
};

} // namespace qel
