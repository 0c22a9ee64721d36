#pragma once

#include <QStringView>

#include <cstdint>

namespace qel {

// The numeric entry filter: admits backspace (8) and the digits "0" to "9" (48 to 57); every
// other code, negative ones included, is set to 0 in the argument and in the result.
std::int16_t FilterNumericKey(std::int16_t& keyCode);

// The number of a text box: the number the text begins with, read with a point as the
// decimal separator whatever the locale. Blanks, tabs and line feeds are skipped wherever
// they stand; a sign, a fraction and an exponent belong to the number; reading stops at the
// first character that cannot continue it. Rounded to the nearest integer, an exact half
// going to the even neighbour. A text without a number, and a number outside the signed
// 32-bit range, give 0.
std::int32_t numberOfText(QStringView text);

} // namespace qel
