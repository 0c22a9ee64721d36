/*
 * Paints the box, then the label, then the bar, each as filled rectangles written straight into
 * the image's 32-bit pixels. The whole layout is worked out in multiples of one font pixel before
 * anything is painted, so an early return leaves the image untouched. The label and the bar both
 * end at the box's right padding.
 */
#include "imaging/rendering/ScaleBarPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace qel {

namespace {

// A 3 x 5 glyph: five rows of three bits, the highest bit on the left.
struct Glyph {
    char32_t character;
    std::array<std::uint8_t, 5> rows;
};

constexpr std::array<Glyph, 16> glyphs {{
    {U'0', {7, 5, 5, 5, 7}},
    {U'1', {2, 6, 2, 2, 7}},
    {U'2', {7, 1, 7, 4, 7}},
    {U'3', {7, 1, 7, 1, 7}},
    {U'4', {5, 5, 7, 1, 1}},
    {U'5', {7, 4, 7, 1, 7}},
    {U'6', {7, 4, 7, 5, 7}},
    {U'7', {7, 1, 1, 1, 1}},
    {U'8', {7, 5, 7, 5, 7}},
    {U'9', {7, 5, 7, 1, 7}},
    {U'.', {0, 0, 0, 0, 2}},
    {U' ', {0, 0, 0, 0, 0}},
    {U'p', {0, 7, 5, 7, 4}},
    {U'x', {0, 5, 2, 5, 0}},
    {U'\u00b5', {0, 5, 5, 7, 4}},
    {U'm', {0, 7, 7, 5, 5}},
}};

// Gives null for a character outside the table; paintScaleBar then leaves its cell blank.
const Glyph* glyphOf(char32_t character)
{
    for (const Glyph& glyph : glyphs)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}

// The label's characters; the only multi-byte one it holds is µ (U+00B5, two bytes in UTF-8).
std::u32string charactersOf(std::string_view utf8)
{
    std::u32string characters;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        // After the lead byte 0xC2 the second byte equals the code point, so C2 B5 becomes U+00B5.
        // A lead byte at the very end is kept as a character of its own.
        if (std::uint8_t(utf8[at]) == 0xc2 && at + 1 < utf8.size()) {
            characters.push_back(char32_t(std::uint8_t(utf8[++at])));
            continue;
        }
        characters.push_back(char32_t(std::uint8_t(utf8[at])));
    }
    return characters;
}

// Does no clipping and assumes four bytes per pixel; the caller's format and box checks keep the
// writes inside the image.
void fill(QImage& image, int left, int top, int width, int height, QRgb colour)
{
    for (int y = top; y < top + height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + left, line + left + width, colour);
    }
}

} // namespace

void paintScaleBar(QImage& image, const ScaleBar& bar)
{
    const int length = int(std::lround(bar.drawnLength));
    if (length <= 0 || image.format() != QImage::Format_RGB32)
        return;
    // Integer division: a width of 1000 gives 2, and 300 gives 0, which is raised to 1.
    const int unit = std::max(1, image.width() / 400); // one font pixel
    const std::u32string text = charactersOf(bar.label);
    // Each character takes three columns and a gap, less the gap after the last: five characters
    // are 5 * 4 - 1 = 19 units wide.
    const int textWidth = int(text.size()) * 4 * unit - unit;
    const int padding = 2 * unit;
    const int boxWidth = std::max(length, textWidth) + 2 * padding;
    // That is 2 + 5 + 2 + 2 + 2 = 13 units: text and bar with padding above, between and below.
    const int boxHeight = padding + 5 * unit + padding + 2 * unit + padding;
    const int margin = 4 * unit;
    const int boxLeft = image.width() - margin - boxWidth;
    const int boxTop = image.height() - margin - boxHeight;
    if (boxLeft < 0 || boxTop < 0)
        return;
    fill(image, boxLeft, boxTop, boxWidth, boxHeight, scaleBarBoxColour);
    int x = boxLeft + boxWidth - padding - textWidth;
    const int textTop = boxTop + padding;
    for (const char32_t character : text) {
        if (const Glyph* glyph = glyphOf(character)) {
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (glyph->rows[std::size_t(row)] & (4 >> column))
                        fill(image, x + column * unit, textTop + row * unit, unit, unit,
                            scaleBarColour);
        }
        x += 4 * unit;
    }
    fill(image, boxLeft + boxWidth - padding - length, textTop + 5 * unit + padding, length,
        2 * unit, scaleBarColour);
}

} // namespace qel
