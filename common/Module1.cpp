#include "common/Module1.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qel {

std::int16_t FilterNumericKey(std::int16_t& keyCode)
{
    const bool admitted = keyCode == 8 || (keyCode >= 48 && keyCode <= 57);
    if (!admitted)
        keyCode = 0;
    return keyCode;
}

namespace {

bool isSkipped(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The longest leading text of the form [sign] digits [. digits] [e [sign] digits], with the
// skipped characters removed, as ASCII for the parser. Empty when no digit comes first.
std::string leadingNumber(QStringView text)
{
    std::string number;
    qsizetype i = 0;
    const auto skip = [&] {
        while (i < text.size() && isSkipped(text[i]))
            ++i;
    };
    const auto takeDigits = [&] {
        bool any = false;
        for (skip(); i < text.size() && isDigit(text[i]); skip()) {
            number += char(text[i].unicode());
            ++i;
            any = true;
        }
        return any;
    };

    skip();
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    bool mantissa = takeDigits();
    skip();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        number += '.';
        mantissa = takeDigits() || mantissa;
    }
    if (!mantissa)
        return {};
    skip();
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        // The exponent belongs to the number only when digits follow it.
        const std::size_t kept = number.size();
        const qsizetype resume = i;
        ++i;
        number += 'e';
        skip();
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            number += char(text[i].unicode());
            ++i;
        }
        if (!takeDigits()) {
            number.resize(kept);
            i = resume;
        }
    }
    return number;
}

} // namespace

std::int32_t numberOfText(QStringView text)
{
    const std::string number = leadingNumber(text);
    if (number.empty())
        return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    if (rounded < double(std::numeric_limits<std::int32_t>::min())
        || rounded > double(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return std::int32_t(rounded);
}

} // namespace qel
