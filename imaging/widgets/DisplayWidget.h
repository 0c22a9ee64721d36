#pragma once

#include "imaging/rendering/DisplayCanvas.h"
#include "imaging/widgets/QelDisplayEx.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>

namespace qel {

// The image display (QelDisplayEx1). The image is fitted into the widget with its aspect ratio
// kept, sampled nearest-neighbour and centred; the rest of the area shows a neutral grey.
//
// SetImage converts the image once into the display's own copy (DisplayPicture.h): later
// changes to the caller's image show only at the next SetImage. The view at the widget's size
// is built from that copy on the first paint after a change and kept until the next change or
// resize, so an ordinary repaint only copies it to the screen.
//
// Drawings are kept as data in image pixel coordinates (DisplayDrawings.h), so they scale with
// the view: a rectangle is drawn as its one-pixel outline, a particle as its own pixels, both
// in the colour set by the last DrawColor. SetImage and ClearDrawings remove them: drawings
// belong to the image they were made on, so a new image never shows an old area or old
// particles. In a view smaller than the image a drawing keeps at least one screen pixel per
// side, so thin outlines stay visible.
//
// Failures: SetImage throws std::bad_alloc when the copy cannot be allocated and then keeps
// what it showed, drawings included; DrawObject of a collection whose reads throw passes the
// exception on and adds nothing. No exception leaves a paint event.
class DisplayWidget final : public QWidget, public QelDisplayEx {
    Q_OBJECT
public:
    // The colour outside the image, and the draw colour before the first DrawColor (red).
    static constexpr QRgb backgroundColour = 0xff808080u;
    static constexpr std::int32_t initialDrawColor = DisplayCanvas::initialDrawColor;

    explicit DisplayWidget(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    // Bits 0-7 red, 8-15 green, 16-23 blue; the highest byte is ignored.
    void DrawColor(std::int32_t color) override;
    // Back to the state of a new display: no image, no drawings, the initial draw colour.
    void Initialize() override;
    void SetImage(const QelImage& image) override;
    // The rectangle's pixels follow pixelWindowOf for the image shown now; a rectangle
    // outside the image draws nothing. The first argument is not used.
    void DrawObject(std::int32_t reserved, const QelRect& rect) override;
    // Every particle of the collection, from its runs. The first argument is not used.
    void DrawObject(std::int32_t reserved, const QelBlobResults& results) override;
    void ClearDrawings() override;

    // The shown image with its drawings at image resolution (Format_RGB32): what the display
    // shows before it is fitted to the screen. Null when no image is shown.
    QImage composedImage() const;
    // Where the image lies in the widget, in device pixels (the widget's own coordinates at a
    // device pixel ratio of 1). Empty when no image is shown or the widget has no area.
    QRect imageArea() const;

    // Particles shown in the highlight colour over the drawings (the size window's selection),
    // until the next SetImage, ClearDrawings or Initialize: they belong to the drawings they
    // pick out. Null or empty: no highlight.
    static constexpr QRgb highlightColour = 0xffe69f00u; // orange, apart from red and blue
    void setHighlight(std::shared_ptr<const BlobResultStore> particles);

Q_SIGNALS:
    // A left click on the image, with the image pixel under the cursor.
    void imagePixelClicked(QPoint pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSize viewSize() const;
    void contentChanged();
    // The drawings with the highlight over them: the drawings themselves without a
    // highlight, else a copy with it made in `room`.
    const DisplayDrawings& shownDrawings(DisplayDrawings& room) const;

    DisplayCanvas m_canvas;
    QelBlobResults m_highlight;
    QImage m_view; // the picture fitted to viewSize(); null when it must be built again
};

} // namespace qel
