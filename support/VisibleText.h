#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

// The text with its control characters written out, for a message that echoes text read from a
// file or given as a path: a byte below 0x20 or 0x7F becomes \xNN (tab as \t), and a C1 control
// character in UTF-8 (U+0080 to U+009F) becomes \uNNNN. Everything else, other UTF-8 and bytes
// that are not UTF-8 included, is kept as it is. A terminal that shows the message then shows
// what the file holds instead of obeying it (a carriage return that overwrites the line, an
// escape sequence that recolours or retitles the terminal).
std::string visibleText(std::string_view text);

// True when the byte at text[i] begins a control character: a byte below 0x20 other than tab,
// 0x7F, or the UTF-8 form of U+0080 to U+009F.
bool isControlAt(std::string_view text, std::size_t i);

} // namespace qel
