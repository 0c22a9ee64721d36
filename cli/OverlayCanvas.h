#pragma once

#include "imaging/widgets/QelDisplayEx.h"

#include <QImage>

namespace qel::cli {

// A display without a window: it shows the image at its own size and draws over it by the
// display's rules (OverlayPainter). With drawing off every call is ignored, so a run that
// writes no overlay pays nothing for it.
class OverlayCanvas final : public QelDisplayEx {
public:
    explicit OverlayCanvas(bool drawing)
        : m_drawing(drawing)
    {
    }

    QWidget* widget() override { return nullptr; }
    void DrawColor(std::int32_t color) override;
    void Initialize() override { }
    void SetImage(const QelImage& image) override;
    void DrawObject(std::int32_t reserved, const QelRect& rect) override;
    void DrawObject(std::int32_t reserved, const QelBlobResults& results) override;
    void ClearDrawings() override;

    // The image shown with its drawings (null before any SetImage or with drawing off).
    const QImage& picture() const { return m_picture; }

private:
    bool m_drawing;
    ImageData m_shown;
    QImage m_picture;
    QRgb m_color = qRgb(0, 0, 0);
};

} // namespace qel::cli
