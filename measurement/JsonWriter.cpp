/*
 * Builds JSON text by appending to one string, and checks and escapes the bytes of the strings
 * that go into it. A value first passes through beforeValue, which decides from the stack of open
 * containers and the after-key flag whether a comma is due, and then appends its own text. A key
 * takes the same path and sets the flag, so that its value gets no second comma. Text is walked
 * one UTF-8 sequence at a time, with utf8SequenceLength deciding which bytes are copied and which
 * are escaped as invalid.
 */
#include "measurement/JsonWriter.h"

#include "measurement/NumberText.h"

#include <cmath>

namespace qel {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, unsigned char byte)
{
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

// `at` must lie inside the text, because the lead byte is read before the size is looked at. The
// lead byte fixes the length and the range of the second byte; a lone continuation byte, 0xC0,
// 0xC1 or a byte above 0xF4 gives 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // no overlong form
        if (lead == 0xED)
            secondHigh = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90; // no overlong form
        if (lead == 0xF4)
            secondHigh = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The size test must come first: it keeps byte(1) from reading past a sequence cut off by the
    // end of the text.
    if (at + length > text.size() || byte(1) < secondLow || byte(1) > secondHigh)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i)))
            return 0;
    return length;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        const auto c = static_cast<unsigned char>(text[at]);
        // Just one byte is given up, so that a good sequence right after it is still found: the
        // bytes C3 41 become \\xc3A.
        if (length == 0) {
            out += "\\\\x";
            appendHex(out, c);
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            appendHex(out, c);
        } else {
            out += char(c);
        }
        at += length;
    }
    return out + "\"";
}

std::string hexBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendHex(out, static_cast<unsigned char>(c));
    return out;
}

void JsonWriter::beforeValue()
{
    // The key has already put in its comma and marked the container as no longer empty.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_firstInContainer.empty()) {
        if (!m_firstInContainer.back())
            m_text += ',';
        m_firstInContainer.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject()
{
    beforeValue();
    m_text += '{';
    // Pushed after beforeValue, so that the comma decided there belongs to the parent.
    m_firstInContainer.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    m_text += '}';
    // Uncovers the parent's mark, already cleared when this object began, so the next sibling gets
    // a comma.
    m_firstInContainer.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    beforeValue();
    m_text += '[';
    m_firstInContainer.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    m_text += ']';
    m_firstInContainer.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    beforeValue();
    m_text += jsonString(name);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::number(double value)
{
    // null() calls beforeValue itself; calling it before this test as well would use up the
    // after-key flag and leave a comma between key and value.
    if (!std::isfinite(value))
        return null();
    beforeValue();
    m_text += numberText(value);
    return *this;
}

JsonWriter& JsonWriter::number(const std::optional<double>& value)
{
    return value ? number(*value) : null();
}

JsonWriter& JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    m_text += numberText(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value)
{
    beforeValue();
    m_text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text)
{
    beforeValue();
    m_text += jsonString(text);
    return *this;
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    m_text += "null";
    return *this;
}

} // namespace qel
