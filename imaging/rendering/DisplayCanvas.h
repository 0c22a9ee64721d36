#pragma once

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"
#include "imaging/rendering/DisplayDrawings.h"
#include "imaging/rendering/DisplayParticles.h"

#include <QImage>

#include <cstdint>
#include <optional>

namespace qel {

// What a display shows, without a window: the picture of the last image, the drawings made on
// it since, and the colour of the next drawing. The display widget and qelmeasure's overlay
// both keep their state here, so they draw and compose alike.
//
// Drawings are kept in image pixel coordinates (DisplayDrawings): a rectangle as its one-pixel
// outline, a particle as its own pixels, both in the colour set by the last setDrawColor.
// setImage and clearDrawings remove them: drawings belong to the image they were made on.
//
// For the status under a pointer the canvas also keeps the particles of the last collection
// drawn (DisplayParticles) and the grey image they were found in: a two-level image given
// right after a grey image of the same size (the binary image of a measurement) keeps that grey
// image as the source of the grey levels, so the operator reads the original's level under the
// particles. Any other image replaces it.
class DisplayCanvas {
public:
    // Whether the canvas keeps the marks of the particles drawn (particles()): a display needs
    // them for the status under the pointer and the particle numbers; an overlay written to a
    // file has neither, and copying every run of a large image cost as much as drawing it.
    enum class ParticleMarks { Kept, NotKept };

    explicit DisplayCanvas(ParticleMarks marks = ParticleMarks::Kept)
        : m_keepsMarks(marks == ParticleMarks::Kept)
    {
    }

    // The draw colour before the first setDrawColor (red).
    static constexpr std::int32_t initialDrawColor = 255;

    // Bits 0-7 red, 8-15 green, 16-23 blue; the highest byte is ignored.
    void setDrawColor(std::int32_t color);
    // Back to the state of a new canvas: no picture, no drawings, the initial draw colour.
    void reset();
    // The image's picture, without drawings. Throws std::bad_alloc when the picture cannot be
    // allocated and then keeps what it held, drawings included.
    void setImage(const QelImage& image);
    // As setImage, with the image's picture made by the caller (pictureOf or borrowedPictureOf).
    void setPicture(QImage picture);
    // The rectangle's pixels follow pixelWindowOf for the picture held now; a rectangle
    // outside the picture draws nothing.
    void drawRectangle(const QelRect& rect);
    // Every particle of the collection, from its runs (and their marks, when kept). An
    // exception of the collection's reads passes on and adds nothing.
    void drawParticles(const QelBlobResults& results);
    void clearDrawings();

    // The colours of the rejected particles by reason (Okabe-Ito, told apart with every common
    // colour vision deficiency and apart from the red area and the blue particles).
    static constexpr QRgb belowMinimumColour = 0xff009e73u; // bluish green
    static constexpr QRgb aboveMaximumColour = 0xffcc79a7u; // reddish purple
    // Sky blue: the orange of the palette is the highlight of the size window's selection.
    static constexpr QRgb touchingColour = 0xff56b4e9u; // sky blue
    // The rejected particles of the last analysis, kept apart from the drawings (they are
    // shown only when asked for) and removed with them by setImage and clearDrawings.
    // Reads the collections as drawParticles does; a read that throws passes on and keeps
    // what was there.
    void setRejected(const QelBlobResults& belowMinimum, const QelBlobResults& aboveMaximum,
        const QelBlobResults& touching);
    const DisplayDrawings& rejectedDrawings() const { return m_rejectedDrawings; }
    struct RejectedCounts {
        std::int32_t belowMinimum = 0;
        std::int32_t aboveMaximum = 0;
        std::int32_t touching = 0;
    };
    const RejectedCounts& rejectedCounts() const { return m_rejectedCounts; }
    // Whether rejected particles were set since the last setImage or clearDrawings.
    bool hasRejected() const { return m_hasRejected; }

    const QImage& picture() const { return m_picture; }
    const DisplayDrawings& drawings() const { return m_drawings; }
    // Empty when the canvas keeps no particle marks.
    const DisplayParticles& particles() const { return m_particles; }
    // The grey level at image pixel (x, y) (see above): the 8-bit value of a grey or palette
    // image, the grey of a colour pixel, 0 or 1 for a two-level image without a grey source.
    // Empty outside the picture.
    std::optional<int> greyLevelAt(int x, int y) const;
    // The picture with its drawings at image resolution (Format_RGB32); null without a picture.
    QImage composedImage() const;

private:
    static constexpr QRgb rgbOf(std::int32_t color)
    {
        const auto value = std::uint32_t(color);
        return qRgb(int(value & 0xffu), int((value >> 8) & 0xffu), int((value >> 16) & 0xffu));
    }

    bool m_keepsMarks;
    QImage m_picture;
    DisplayDrawings m_drawings;
    DisplayParticles m_particles;
    DisplayDrawings m_rejectedDrawings;
    RejectedCounts m_rejectedCounts;
    bool m_hasRejected = false;
    QImage m_greySource; // null unless a two-level picture shows over the grey image it came from
    QRgb m_drawColour = rgbOf(initialDrawColor);
};

} // namespace qel
