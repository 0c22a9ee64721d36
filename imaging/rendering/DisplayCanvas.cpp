/*
 * Keeps what a display shows and changes it as one state: a new picture clears the drawings,
 * particle marks and rejected particles that belonged to the last one. Drawing calls then add to
 * m_drawings in image pixels, and composedImage merges these with the picture on request. Rejected
 * particles sit in a store of their own and stay out of that composed image.
 */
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
    m_greySource = QImage();
    m_drawings.clear();
    m_particles.clear();
    m_rejectedDrawings.clear();
    m_rejectedCounts = {};
    m_hasRejected = false;
    m_drawColour = rgbOf(initialDrawColor);
}

void DisplayCanvas::setImage(const QelImage& image)
{
    setPicture(pictureOf(image.data()));
}

void DisplayCanvas::setPicture(QImage picture)
{
    // Must be worked out before m_picture is replaced, as it compares the old picture with the new
    // one. A further two-level picture of the same size keeps the grey source already held; any
    // other picture drops it.
    const bool overItsGreyImage = picture.format() == QImage::Format_MonoLSB
        && m_picture.format() == QImage::Format_Indexed8 && m_picture.size() == picture.size();
    if (overItsGreyImage)
        m_greySource = m_picture;
    else if (picture.format() != QImage::Format_MonoLSB || m_greySource.size() != picture.size())
        m_greySource = QImage();
    m_picture = std::move(picture);
    m_drawings.clear();
    m_particles.clear();
    m_rejectedDrawings.clear();
    m_rejectedCounts = {};
    m_hasRejected = false;
}

void DisplayCanvas::drawRectangle(const QelRect& rect)
{
    m_drawings.addOutline(pixelWindowOf(rect, m_picture.width(), m_picture.height()), m_drawColour);
}

void DisplayCanvas::drawParticles(const QelBlobResults& results)
{
    // Marks are built aside and moved in after addParticles has succeeded, so an exception from
    // either step leaves drawings and marks matching.
    DisplayParticles particles;
    if (m_keepsMarks)
        particles.assign(results);
    m_drawings.addParticles(results, m_drawColour);
    m_particles = std::move(particles);
}

void DisplayCanvas::clearDrawings()
{
    m_drawings.clear();
    m_particles.clear();
    m_rejectedDrawings.clear();
    m_rejectedCounts = {};
    m_hasRejected = false;
}

void DisplayCanvas::setRejected(const QelBlobResults& belowMinimum,
    const QelBlobResults& aboveMaximum, const QelBlobResults& touching)
{
    DisplayDrawings drawings;
    drawings.addParticles(belowMinimum, belowMinimumColour);
    drawings.addParticles(aboveMaximum, aboveMaximumColour);
    drawings.addParticles(touching, touchingColour);
    m_rejectedDrawings = std::move(drawings);
    m_rejectedCounts = {belowMinimum.Count(), aboveMaximum.Count(), touching.Count()};
    m_hasRejected = true;
}

std::optional<int> DisplayCanvas::greyLevelAt(int x, int y) const
{
    if (!m_picture.valid(x, y))
        return std::nullopt;
    // A grey source held here has the picture's size, so the bounds check above covers it too.
    const QImage& source = m_greySource.isNull() ? m_picture : m_greySource;
    switch (source.format()) {
    case QImage::Format_Indexed8:
        return source.pixelIndex(x, y);
    case QImage::Format_MonoLSB:
        return source.pixelIndex(x, y);
    default:
        return qGray(source.pixel(x, y));
    }
}

QImage DisplayCanvas::composedImage() const
{
    return composeAtImageResolution(m_picture, m_drawings);
}

} // namespace qel
