#include "cli/OverlayCanvas.h"

#include "imaging/rendering/DisplayPicture.h"
#include "imaging/rendering/DisplayView.h"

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

QImage OverlayCanvas::composedImage() const
{
    return m_drawing ? composeAtImageResolution(m_picture, m_drawings) : QImage();
}

} // namespace qel::cli
