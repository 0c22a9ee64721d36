#pragma once

#include "imaging/core/QelDrawing.h"
#include "imaging/rendering/DisplayCanvas.h"

#include <QImage>

#include <optional>
#include <string>

namespace qel::cli {

// A display without a window, at the image's own size: it keeps the picture, the drawings and
// the colour in the display's own canvas (DisplayCanvas) and composes them as the display does
// at image resolution, and as the display SetImage removes the drawings made before it.
// With drawing off every call is ignored, so a run that writes no overlay pays nothing for it.
class OverlayCanvas final : public QelDrawing {
public:
    // How a two-level image given to SetImage is held: copied, as the display holds it, or
    // borrowed (shown from the image's own memory, see borrowedPictureOf), for a caller that
    // keeps the image alive and unchanged until the overlay is composed or the next SetImage.
    // Copying an 8192 x 8192 image took a tenth of an overlay run, most of it page faults.
    enum class TwoLevelPicture { Copied, Borrowed };

    explicit OverlayCanvas(bool drawing, TwoLevelPicture twoLevel = TwoLevelPicture::Copied)
        : m_drawing(drawing)
        , m_borrowsTwoLevel(twoLevel == TwoLevelPicture::Borrowed)
        , m_canvas(DisplayCanvas::ParticleMarks::NotKept) // no pointer, no particle numbers
    {
    }

    void DrawColor(std::int32_t color) override;
    // Back to the state of a new overlay: no picture, no drawings, the initial draw colour.
    void Initialize();
    void SetImage(const QelImage& image) override;
    void DrawObject(std::int32_t reserved, const QelRect& rect) override;
    void DrawObject(std::int32_t reserved, const QelBlobResults& results) override;
    void ClearDrawings() override;

    // The image shown with its drawings (null before any SetImage, with drawing off, or when
    // memory runs out): Format_Indexed8 for a picture with a palette, else Format_RGB32.
    QImage composedImage() const;
    // The same pixels as composedImage's 8-bit composition, as PNG (see pngOf), composed and
    // written row by row so that they are never held whole. Nothing when drawing is off, the
    // picture is not a 1-bit or 8-bit one with a palette, the drawings add too many colours,
    // or memory runs out.
    std::optional<std::string> composedPaletteImagePng() const;

private:
    std::optional<QList<QRgb>> paletteWithDrawingColours(const QImage& picture) const;

    bool m_drawing;
    bool m_borrowsTwoLevel;
    DisplayCanvas m_canvas;
};

} // namespace qel::cli
