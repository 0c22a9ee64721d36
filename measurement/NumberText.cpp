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
    return toChars(value == 0 ? 0.0 : value);
}

std::string numberText(std::int64_t value)
{
    return toChars(value);
}

} // namespace qel
