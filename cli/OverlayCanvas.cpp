#include "cli/OverlayCanvas.h"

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

QImage OverlayCanvas::composedImage() const
{
    return m_drawing ? m_canvas.composedImage() : QImage();
}

} // namespace qel::cli
