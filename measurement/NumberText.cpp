/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which ignore the
 * locale.
 */
#include "measurement/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qel {

namespace {

template <typename Number> std::string toChars(Number value)
{
    std::array<char, 32> buffer {};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string();
}

} // namespace

std::string numberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // -0.0 == 0 holds, so negative zero is replaced by plain 0.0 here.
    return toChars(value == 0 ? 0.0 : value);
}

std::string numberText(std::int64_t value)
{
    return toChars(value);
}

std::optional<double> positiveNumberOfText(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that does not fit, so the end test
    // is what refuses "1.5um"; it also reads "inf" and "nan", hence the finite test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()
        || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace qel
