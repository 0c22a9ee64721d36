#include "imaging/rendering/DisplayCanvas.h"

#include "imaging/rendering/DisplayPicture.h"
#include "imaging/rendering/DisplayView.h"

namespace qel {

void DisplayCanvas::setDrawColor(std::int32_t color)
{
    m_drawColour = rgbOf(color);
}

void DisplayCanvas::reset()
{
    m_picture = QImage();
    m_drawings.clear();
    m_drawColour = rgbOf(initialDrawColor);
}

void DisplayCanvas::setImage(const QelImage& image)
{
    m_picture = pictureOf(image.data());
    m_drawings.clear();
}

void DisplayCanvas::drawRectangle(const QelRect& rect)
{
    m_drawings.addOutline(pixelWindowOf(rect, m_picture.width(), m_picture.height()), m_drawColour);
}

void DisplayCanvas::drawParticles(const QelBlobResults& results)
{
    m_drawings.addParticles(results, m_drawColour);
}

void DisplayCanvas::clearDrawings()
{
    m_drawings.clear();
}

QImage DisplayCanvas::composedImage() const
{
    return composeAtImageResolution(m_picture, m_drawings);
}

} // namespace qel
