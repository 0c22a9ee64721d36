#pragma once

#include <cstdint>
#include <string>

namespace qel {

// A number as the measurement's files write it (CSV, JSON): the shortest decimal text that
// reads back to the same double (std::to_chars), with a point whatever the locale, in fixed or
// exponent form, whichever is shorter ("0.1", "1e+22"). Negative zero is written "0". A value
// that is not finite (NaN, infinity) has no text: the result is empty.
std::string numberText(double value);
std::string numberText(std::int64_t value);

} // namespace qel
