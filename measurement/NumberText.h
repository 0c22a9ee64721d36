#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// A number as the measurement's files write it (CSV, JSON): the shortest decimal text that
// reads back to the same double (std::to_chars), with a point whatever the locale, in fixed or
// exponent form, whichever is shorter ("0.1", "1e+22"). Negative zero is written "0". A value
// that is not finite (NaN, infinity) has no text: the result is empty.
std::string numberText(double value);
std::string numberText(std::int64_t value);

// The number that the whole of `text` writes, as the measurement's files and options write a
// scale: a finite decimal above 0 with a point whatever the locale (std::from_chars), no blanks
// around it. Nothing for any other text.
std::optional<double> positiveNumberOfText(std::string_view text);

} // namespace qel
