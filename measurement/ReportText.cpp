/*
 * Builds the plain-text measurement report: heading lines with the time and the count, then one
 * row per class, its numbers padded into columns by rightAligned.
 */
#include "measurement/ReportText.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace qel {

std::string formatMilliseconds(double milliseconds, std::string_view decimalSeparator)
{
    // Fixed notation of a double can need over 300 digits before the point.
    std::array<char, 400> buffer {};
    const auto [end, error] = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), milliseconds, std::chars_format::fixed, 2);
    // std::to_chars writes a point whatever the locale, so the separator is swapped in afterwards
    // and may be several bytes long: 1234.5 with "," gives "1234,50ms".
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string("0.00");
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalSeparator);
    return text + "ms";
}

std::string rightAligned(std::int64_t number, std::size_t width)
{
    std::string digits = std::to_string(number);
    // The test also keeps the unsigned subtraction from wrapping when the number is wider than the
    // field.
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), ' ');
    return digits;
}

std::string reportText(double milliseconds, std::int32_t detectionCount,
    std::span<const std::int32_t> boundaries, std::span<const std::int32_t> counts,
    std::string_view decimalSeparator)
{
    constexpr std::string_view lineEnd = "\r\n";
    // N + 1 boundaries enclose N classes. The empty case is split off because 0 - 1 would wrap,
    // and the smaller count wins: 5 boundaries with 3 counts give 3 rows.
    const std::size_t classes
        = std::min(counts.size(), boundaries.empty() ? 0 : boundaries.size() - 1);
    std::string text;
    // A row takes 6 + 3 + 6 + 3 + 4 + 2 = 24 characters unless a number outgrows its field.
    text.reserve(80 + classes * 24);
    text += "Time : ";
    text += formatMilliseconds(milliseconds, decimalSeparator);
    text += lineEnd;
    text += "Detection number : ";
    text += std::to_string(detectionCount);
    text += lineEnd;
    text += lineEnd;
    text += "Area range           Number";
    text += lineEnd;
    for (std::size_t k = 0; k < classes; ++k) {
        text += rightAligned(boundaries[k], 6);
        text += " - ";
        text += rightAligned(boundaries[k + 1], 6);
        text += " : ";
        text += rightAligned(counts[k], 4);
        text += lineEnd;
    }
    return text;
}

} // namespace qel
