#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel {

// The elapsed time by the pattern "0.00ms": at least one digit before the decimal separator,
// exactly two after it (the double's exact value rounded to nearest), then "ms". The
// separator is the locale's, as UTF-8.
std::string formatMilliseconds(double milliseconds, std::string_view decimalSeparator);

// The number in decimal, right-aligned in a field of `width` characters; a longer number is
// written whole (the field grows, nothing is cut).
std::string rightAligned(std::int64_t number, std::size_t width);

// The measurement report, every line ending in CR LF:
//   "Time : " time / "Detection number : " count / "" / "Area range           Number",
// then per class k: B(k) in six, " - ", B(k+1) in six, " : ", C(k) in four.
// `boundaries` holds B(0) to B(N) and `counts` C(0) to C(N-1); with no boundaries (they could
// not be made) the report has only its first four lines.
std::string reportText(double milliseconds, std::int32_t detectionCount,
    std::span<const std::int32_t> boundaries, std::span<const std::int32_t> counts,
    std::string_view decimalSeparator);

} // namespace qel
