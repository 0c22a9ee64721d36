#pragma once

#include "imaging/widgets/DisplayDrawings.h"
#include "imaging/widgets/QelDisplayEx.h"

#include <QImage>

namespace qel::cli {

// A display without a window, at the image's own size: it keeps the picture and the drawings
// with the display's own pieces (pictureOf, DisplayDrawings) and composes them as the display
// does at image resolution, and as the display SetImage removes the drawings made before it.
// With drawing off every call is ignored, so a run that writes no overlay pays nothing for it.
class OverlayCanvas final : public QelDisplayEx {
public:
    explicit OverlayCanvas(bool drawing)
        : m_drawing(drawing)
    {
    }

    QWidget* widget() override { return nullptr; }
    void DrawColor(std::int32_t color) override;
    void Initialize() override;
    void SetImage(const QelImage& image) override;
    void DrawObject(std::int32_t reserved, const QelRect& rect) override;
    void DrawObject(std::int32_t reserved, const QelBlobResults& results) override;
    void ClearDrawings() override;

    // The image shown with its drawings (null before any SetImage, with drawing off, or when
    // memory runs out): Format_Indexed8 for a picture with a palette, else Format_RGB32.
    QImage composedImage() const;

private:
    bool m_drawing;
    QImage m_picture;
    DisplayDrawings m_drawings;
    QRgb m_drawColour = qRgb(255, 0, 0);
};

} // namespace qel::cli
