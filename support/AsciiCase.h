#pragma once

#include <string>

namespace qel {

// Lower-cases the ASCII letters A to Z and leaves every other byte as it is (UTF-8 sequences
// included). Names in configuration files and file patterns are compared this way, so that the
// result does not depend on the locale, as std::tolower's does, nor on whether char is signed.
constexpr char lowerAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The text with each byte lower-cased as above.
inline std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = lowerAscii(c);
    return text;
}

} // namespace qel
