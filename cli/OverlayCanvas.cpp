#include "cli/OverlayCanvas.h"

#include "imaging/widgets/OverlayPainter.h"

namespace qel::cli {

void OverlayCanvas::DrawColor(std::int32_t color)
{
    m_color = rgbOfDrawColor(color);
}

void OverlayCanvas::SetImage(const QelImage& image)
{
    if (!m_drawing)
        return;
    m_shown = image.data();
    m_picture = pictureOf(m_shown);
}

void OverlayCanvas::DrawObject(std::int32_t, const QelRect& rect)
{
    if (m_drawing && !m_picture.isNull())
        paintRectangleOutline(m_picture, rect, m_color);
}

void OverlayCanvas::DrawObject(std::int32_t, const QelBlobResults& results)
{
    if (m_drawing && !m_picture.isNull())
        paintParticles(m_picture, results, m_color);
}

void OverlayCanvas::ClearDrawings()
{
    if (m_drawing)
        m_picture = pictureOf(m_shown);
}

} // namespace qel::cli
