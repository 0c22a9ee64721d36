#include "cli/OverlayCanvas.h"

#include "imaging/rendering/DisplayView.h"

#include <algorithm>
#include <optional>

namespace qel::cli {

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
    QList<QRgb> colours = composed.colorTable();
    bool fits = true;
    m_canvas.drawings().forEachPiece(composed.size(), [&](int, int, int, QRgb colour) {
        if (fits && !colours.contains(colour)) {
            fits = colours.size() < 256;
            colours.push_back(colour);
        }
    });
    if (!fits)
        return composeAtImageResolution(m_canvas.picture(), m_canvas.drawings());
    composed.setColorTable(colours);
    uchar* const bits = composed.bits();
    const qsizetype bytesPerLine = composed.bytesPerLine();
    std::optional<QRgb> lastColour; // pieces come layer by layer: one look-up per layer
    uchar lastIndex = 0;
    m_canvas.drawings().forEachPiece(composed.size(), [&](int row, int begin, int end, QRgb colour) {
        if (colour != lastColour) {
            lastColour = colour;
            lastIndex = uchar(colours.indexOf(colour));
        }
        std::fill(bits + row * bytesPerLine + begin, bits + row * bytesPerLine + end, lastIndex);
    });
    return composed;
}

} // namespace qel::cli
