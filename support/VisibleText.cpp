/*
 * Walks text byte by byte, either to test one position for a control character or to build a copy
 * with such characters spelt out. Both paths share isC1At but part over tab: isControlAt lets it
 * pass, visibleText writes it as \t.
 */
#include "support/VisibleText.h"

namespace qel {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

std::string hexByte(unsigned char byte)
{
    return {hexDigits[byte >> 4], hexDigits[byte & 0xf]};
}

// U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
bool isC1At(std::string_view text, std::size_t i)
{
    // The length test comes first, so a 0xC2 that ends the text is not followed by a read past it.
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2
        && static_cast<unsigned char>(text[i + 1]) >= 0x80
        && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

} // namespace

bool isControlAt(std::string_view text, std::size_t i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F || isC1At(text, i);
}

std::string visibleText(std::string_view text)
{
    std::string visible;
    visible.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\t') {
            visible += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            visible += "\\x" + hexByte(byte);
        } else if (isC1At(text, i)) {
            visible += "\\u00" + hexByte(static_cast<unsigned char>(text[++i]));
        } else {
            visible += text[i];
        }
    }
    return visible;
}

} // namespace qel
