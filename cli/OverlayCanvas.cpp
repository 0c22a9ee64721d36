#include "cli/OverlayCanvas.h"

#include "cli/PalettePng.h"
#include "imaging/rendering/DisplayView.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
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
    if (m_drawing)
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
    m_canvas.drawings().forEachPiece(picture.size(), [&](int, int, int, QRgb colour) {
        if (fits && !colours.contains(colour)) {
            fits = colours.size() < 256;
            colours.push_back(colour);
        }
    });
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

// The same composition row by row, straight into the PNG writer (on its threads): the
// drawings' pieces are sorted by row first (counted per row, then laid out, each row's in
// drawing order), and each row of the picture is expanded to indices and painted with its
// pieces as it is written. An
// 8192 x 8192 overlay then never holds its 64 MiB of pixels, whose first touch cost more than
// composing them.
std::optional<std::string> OverlayCanvas::composedPaletteImagePng() const
{
    const QImage& picture = m_canvas.picture();
    const bool oneOrEightBits
        = picture.format() == QImage::Format_MonoLSB || picture.format() == QImage::Format_Indexed8;
    if (!m_drawing || picture.isNull() || picture.colorCount() == 0 || !oneOrEightBits)
        return std::nullopt;
    try {
        const auto colours = paletteWithDrawingColours(picture);
        if (!colours)
            return std::nullopt;
        const int width = picture.width();
        const int height = picture.height();
        const DisplayDrawings& drawings = m_canvas.drawings();
        std::vector<std::uint32_t> rowStart(std::size_t(height) + 1, 0);
        drawings.forEachPiece(
            picture.size(), [&](int row, int, int, QRgb) { ++rowStart[std::size_t(row) + 1]; });
        std::partial_sum(rowStart.begin(), rowStart.end(), rowStart.begin());
        struct Piece {
            int begin;
            int end;
            uchar index;
        };
        std::vector<Piece> pieces(rowStart.back());
        std::vector<std::uint32_t> next(rowStart.begin(), rowStart.end() - 1);
        PieceColourIndex indexOf(*colours);
        drawings.forEachPiece(picture.size(), [&](int row, int begin, int end, QRgb colour) {
            pieces[next[std::size_t(row)]++] = {begin, end, indexOf(colour)};
        });
        next = {};

        // Each byte of a MonoLSB row, its lowest bit the leftmost pixel, as eight indices.
        std::array<std::uint64_t, 256> expanded {};
        for (unsigned byte = 0; byte < 256; ++byte)
            for (unsigned bit = 0; bit < 8; ++bit)
                expanded[byte] |= std::uint64_t((byte >> bit) & 1) << (8 * bit);
        const auto composedRow = [&](int y, uchar* indices) {
            const uchar* line = picture.constScanLine(y);
            if (picture.format() == QImage::Format_Indexed8) {
                std::copy_n(line, width, indices);
            } else {
                const int fullBytes = width / 8;
                for (int b = 0; b < fullBytes; ++b)
                    std::memcpy(indices + 8 * b, &expanded[line[b]], 8);
                for (int x = 8 * fullBytes; x < width; ++x)
                    indices[x] = uchar((line[x / 8] >> (x % 8)) & 1);
            }
            for (std::uint32_t p = rowStart[std::size_t(y)]; p < rowStart[std::size_t(y) + 1]; ++p)
                std::fill(indices + pieces[p].begin, indices + pieces[p].end, pieces[p].index);
        };
        return palettePngOfRows(width, height, *colours, composedRow);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace qel::cli
