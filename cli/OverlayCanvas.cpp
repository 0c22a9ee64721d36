#include "cli/OverlayCanvas.h"

#include "cli/PackedRowComposer.h"
#include "cli/PalettePng.h"
#include "imaging/rendering/DisplayPicture.h"
#include "imaging/rendering/DisplayView.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace qel::cli {

namespace {

// The palette index of a drawing colour; pieces come layer by layer, so one look-up per layer.
class PieceColourIndex {
public:
    explicit PieceColourIndex(const QList<QRgb>& colours)
        : m_colours(colours)
    {
    }
    uchar operator()(QRgb colour)
    {
        if (!m_looked || colour != m_lastColour) {
            m_looked = true;
            m_lastColour = colour;
            m_lastIndex = uchar(m_colours.indexOf(colour));
        }
        return m_lastIndex;
    }

private:
    const QList<QRgb>& m_colours;
    bool m_looked = false;
    QRgb m_lastColour = 0;
    uchar m_lastIndex = 0;
};

// Adds a drawing colour to the palette unless it is there already; false when that would make
// more than 256 colours.
bool addDrawingColour(QList<QRgb>& colours, QRgb colour)
{
    if (colours.contains(colour))
        return true;
    if (colours.size() == 256)
        return false;
    colours.push_back(colour);
    return true;
}

} // namespace

void OverlayCanvas::DrawColor(std::int32_t color)
{
    m_canvas.setDrawColor(color);
}

void OverlayCanvas::Initialize()
{
    m_canvas.reset();
}

void OverlayCanvas::SetImage(const QelImage& image)
{
    if (m_drawing && m_borrowsTwoLevel)
        m_canvas.setPicture(borrowedPictureOf(image.data()));
    else if (m_drawing)
        m_canvas.setImage(image);
}

void OverlayCanvas::DrawObject(std::int32_t, const QelRect& rect)
{
    if (m_drawing)
        m_canvas.drawRectangle(rect);
}

void OverlayCanvas::DrawObject(std::int32_t, const QelBlobResults& results)
{
    if (m_drawing)
        m_canvas.drawParticles(results);
}

void OverlayCanvas::ClearDrawings()
{
    m_canvas.clearDrawings();
}

// The picture's colours and then one entry per drawing colour, when they are at most 256.
std::optional<QList<QRgb>> OverlayCanvas::paletteWithDrawingColours(const QImage& picture) const
{
    QList<QRgb> colours = picture.colorTable();
    bool fits = true;
    m_canvas.drawings().forEachPiece(picture.size(),
        [&](int, int, int, QRgb colour) { fits = fits && addDrawingColour(colours, colour); });
    if (!fits)
        return std::nullopt;
    return colours;
}

// A picture with a palette (the two-level image, always, in a measurement) is composed in 8
// bits: its colours and then one entry per drawing colour, a quarter of the memory of RGB32
// and no conversion before the PNG. Any other picture, or one with too many colours, is
// composed in RGB32 as the display does. Both give the same pixels.
QImage OverlayCanvas::composedImage() const
{
    if (!m_drawing || m_canvas.picture().isNull())
        return {};
    if (m_canvas.picture().colorCount() == 0)
        return composeAtImageResolution(m_canvas.picture(), m_canvas.drawings());
    QImage composed = m_canvas.picture().format() == QImage::Format_Indexed8
        ? m_canvas.picture().copy()
        : m_canvas.picture().convertToFormat(QImage::Format_Indexed8);
    if (composed.isNull())
        return {};
    const auto colours = paletteWithDrawingColours(composed);
    if (!colours)
        return composeAtImageResolution(m_canvas.picture(), m_canvas.drawings());
    composed.setColorTable(*colours);
    uchar* const bits = composed.bits();
    const qsizetype bytesPerLine = composed.bytesPerLine();
    PieceColourIndex indexOf(*colours);
    m_canvas.drawings().forEachPiece(
        composed.size(), [&](int row, int begin, int end, QRgb colour) {
            std::fill(bits + row * bytesPerLine + begin, bits + row * bytesPerLine + end,
                indexOf(colour));
        });
    return composed;
}

// The same composition row by row, straight into the PNG writer (on its threads), in the
// PNG's own packing: the drawings' pieces are sorted by row first (counted per row, the palette
// made on the way, then laid out, each row's in drawing order), and each row of the picture is
// packed at the PNG's bits per pixel and painted with its pieces as it is written. An 8192 x
// 8192 overlay then never holds its pixels, whose first touch cost more than composing them,
// and a row is 2 KiB of packed bits instead of 8 KiB of indices.
std::optional<std::string> OverlayCanvas::composedPaletteImagePng() const
{
    const QImage& picture = m_canvas.picture();
    const bool oneOrEightBits
        = picture.format() == QImage::Format_MonoLSB || picture.format() == QImage::Format_Indexed8;
    if (!m_drawing || picture.isNull() || picture.colorCount() == 0 || !oneOrEightBits)
        return std::nullopt;
    try {
        const int width = picture.width();
        const int height = picture.height();
        const DisplayDrawings& drawings = m_canvas.drawings();
        QList<QRgb> colours = picture.colorTable();
        bool fits = true;
        std::vector<std::uint32_t> rowStart(std::size_t(height) + 1, 0);
        drawings.forEachPiece(picture.size(), [&](int row, int, int, QRgb colour) {
            ++rowStart[std::size_t(row) + 1];
            fits = fits && addDrawingColour(colours, colour);
        });
        if (!fits)
            return std::nullopt;
        std::partial_sum(rowStart.begin(), rowStart.end(), rowStart.begin());
        std::vector<PackedPiece> pieces(rowStart.back());
        std::vector<std::uint32_t> next(rowStart.begin(), rowStart.end() - 1);
        PieceColourIndex indexOf(colours);
        drawings.forEachPiece(picture.size(), [&](int row, int begin, int end, QRgb colour) {
            pieces[next[std::size_t(row)]++] = {begin, end, indexOf(colour)};
        });
        next = {};

        const int bits = paletteBitsPerPixel(colours.size());
        const PackedRowComposer composer(picture, bits);
        return palettePngOfRows(width, height, colours, [&](int y, uchar* packed) {
            composer.compose(y,
                std::span(pieces.data() + rowStart[std::size_t(y)],
                    pieces.data() + rowStart[std::size_t(y) + 1]),
                packed);
        });
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace qel::cli
