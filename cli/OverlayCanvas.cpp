#include "cli/OverlayCanvas.h"

#include "imaging/widgets/DisplayPicture.h"
#include "imaging/widgets/DisplayView.h"

#include <algorithm>
#include <optional>

namespace qel::cli {

void OverlayCanvas::DrawColor(std::int32_t color)
{
    const auto value = std::uint32_t(color); // red + 256 * green + 65536 * blue
    m_drawColour = qRgb(int(value & 0xffu), int((value >> 8) & 0xffu), int((value >> 16) & 0xffu));
}

void OverlayCanvas::Initialize()
{
    m_picture = QImage();
    m_drawings.clear();
}

void OverlayCanvas::SetImage(const QelImage& image)
{
    if (m_drawing)
        m_picture = pictureOf(image.data());
    m_drawings.clear(); // as the display: drawings belong to the image they were made on
}

void OverlayCanvas::DrawObject(std::int32_t, const QelRect& rect)
{
    if (m_drawing)
        m_drawings.addOutline(
            pixelWindowOf(rect, m_picture.width(), m_picture.height()), m_drawColour);
}

void OverlayCanvas::DrawObject(std::int32_t, const QelBlobResults& results)
{
    if (m_drawing)
        m_drawings.addParticles(results, m_drawColour);
}

void OverlayCanvas::ClearDrawings()
{
    m_drawings.clear();
}

// A picture with a palette (the two-level image, always, in a measurement) is composed in 8
// bits: its colours and then one entry per drawing colour, a quarter of the memory of RGB32
// and no conversion before the PNG. Any other picture, or one with too many colours, is
// composed in RGB32 as the display does. Both give the same pixels.
QImage OverlayCanvas::composedImage() const
{
    if (!m_drawing || m_picture.isNull())
        return {};
    if (m_picture.colorCount() == 0)
        return composeAtImageResolution(m_picture, m_drawings);
    QImage composed = m_picture.format() == QImage::Format_Indexed8
        ? m_picture.copy()
        : m_picture.convertToFormat(QImage::Format_Indexed8);
    if (composed.isNull())
        return {};
    QList<QRgb> colours = composed.colorTable();
    bool fits = true;
    m_drawings.forEachPiece(composed.size(), [&](int, int, int, QRgb colour) {
        if (fits && !colours.contains(colour)) {
            fits = colours.size() < 256;
            colours.push_back(colour);
        }
    });
    if (!fits)
        return composeAtImageResolution(m_picture, m_drawings);
    composed.setColorTable(colours);
    uchar* const bits = composed.bits();
    const qsizetype bytesPerLine = composed.bytesPerLine();
    std::optional<QRgb> lastColour; // pieces come layer by layer: one look-up per layer
    uchar lastIndex = 0;
    m_drawings.forEachPiece(composed.size(), [&](int row, int begin, int end, QRgb colour) {
        if (colour != lastColour) {
            lastColour = colour;
            lastIndex = uchar(colours.indexOf(colour));
        }
        std::fill(bits + row * bytesPerLine + begin, bits + row * bytesPerLine + end, lastIndex);
    });
    return composed;
}

} // namespace qel::cli
