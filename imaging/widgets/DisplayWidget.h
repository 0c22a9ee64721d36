#pragma once

#include "imaging/rendering/DisplayCanvas.h"
#include "imaging/rendering/DisplayZoom.h"
#include "imaging/widgets/QelDisplayEx.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QMenu;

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
//
// Beyond the fitted view, for the operator (none of it changes what the calls above show by
// default): the mouse wheel zooms about the pointer, a drag with the middle button (or with the
// left button while Space is held) pans, and the keys + (or =), -, 0 (fit) and 1 (one image
// pixel per device pixel) zoom about the view's centre; so do the entries of the right-click
// menu (contextMenu, to which other parts may add their own entries). Every SetImage and
// Initialize goes back to the fitted view. A zoomed view samples only the image pixels it shows,
// so its cost follows the widget's size, not the image's. Under the pointer the display shows
// a small status line (statusText): image x, y, the grey level (DisplayCanvas::greyLevelAt) and
// the number of the particle there, if any. From the menu, off by default: each drawn
// particle's number beside it, and a scale bar in the lower right corner (in micrometres after
// setMicrometresPerPixel, otherwise in image pixels).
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

    // The zoom and pan of the operator; the fitted view after SetImage and Initialize.
    bool isFitted() const { return !m_zoom; }
    ViewZoom zoom() const;
    void zoomBy(double factor); // about the view's centre
    void zoomBy(double factor, QPointF devicePosition); // keeping the image point there
    void fitToWindow();
    void showActualPixels(); // one image pixel per device pixel, about the view's centre
    void panBy(QPointF deviceDelta);
    // The image point under a widget position (logical pixels); empty without an image.
    std::optional<QPointF> imagePointAt(QPointF widgetPosition) const;

    // The number of the drawn particle (of the last collection drawn) that holds image pixel
    // (x, y); 0 when none does.
    std::int32_t particleNumberAt(int x, int y) const
    {
        return m_canvas.particles().numberAt(x, y);
    }

    // The status line for the image pixel under a widget position: "x 12  y 34  grey 128" and
    // "  particle 5" when a drawn particle holds the pixel; empty outside the image.
    QString statusTextAt(QPointF widgetPosition) const;
    // The status line shown now (under the pointer); empty when the pointer is not on the image.
    QString statusText() const { return m_status; }

    // The right-click menu; other parts may add their entries to it.
    QMenu* contextMenu() const { return m_menu; }
    void setParticleNumbersShown(bool shown);
    bool particleNumbersShown() const { return m_numbersShown; }
    void setScaleBarShown(bool shown);
    bool scaleBarShown() const { return m_scaleBarShown; }
    // The rejected particles of the last analysis by reason, shown in their
    // colours (DisplayCanvas) with a legend while the menu's "Rejected particles" is on.
    // Removed, as the drawings, by SetImage and ClearDrawings; ignored while the display has no
    // drawings (they belong to an analysis' drawings, not to a newer image). The display does not
    // analyse: whoever ran the analysis supplies them, when rejectedParticlesToggled(true) asks.
    void showRejectedParticles(const QelBlobResults& belowMinimum,
        const QelBlobResults& aboveMaximum, const QelBlobResults& touching);
    void setRejectedParticlesShown(bool shown);
    bool rejectedParticlesShown() const { return m_rejectedShown; }
    // The legend's lines as shown now; empty when the view is off or nothing was supplied
    // since the last SetImage or ClearDrawings.
    QStringList rejectedLegend() const;

    // The scale for the scale bar; empty: uncalibrated, the bar in image pixels.
    void setMicrometresPerPixel(std::optional<double> micrometresPerPixel);
    // The bar's text as shown now ("50 µm"); empty when the bar is off or there is no image.
    QString scaleBarText() const;
    // The bar's length in device pixels as shown now; 0 when the bar is off or no image shown.
    double scaleBarLength() const;

    // Particles shown in the highlight colour over the drawings (the size window's selection),
    // until the next SetImage, ClearDrawings or Initialize: they belong to the drawings they
    // pick out. Null or empty: no highlight.
    static constexpr QRgb highlightColour = 0xffe69f00u; // orange, apart from red and blue
    void setHighlight(std::shared_ptr<const BlobResultStore> particles);

Q_SIGNALS:
    // The menu's "Rejected particles" was switched; on, the display wants them supplied.
    void rejectedParticlesToggled(bool shown);
    // A left click on the image, with the image pixel under the cursor.
    void imagePixelClicked(QPoint pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QSize viewSize() const;
    QPointF devicePositionOf(QPointF widgetPosition) const;
    void contentChanged();
    // The drawings with the highlight over them: `drawings` themselves without a highlight,
    // else a copy with it made in `room`.
    const DisplayDrawings& shownDrawings(
        DisplayDrawings& room, const DisplayDrawings& drawings) const;
    void zoomChanged(const ViewZoom& zoom);
    QImage renderedView(QSize size) const;
    void paintOverlays(QPainter& painter, const QRect& exposed);
    void paintParticleNumbers(QPainter& painter, const QRect& exposed);
    void paintScaleBar(QPainter& painter);
    void paintStatus(QPainter& painter);
    void paintRejectedLegend(QPainter& painter);
    void buildMenu();
    void updateStatus(QPointF widgetPosition);

    DisplayCanvas m_canvas;
    QelBlobResults m_highlight;
    QImage m_view; // the picture fitted to viewSize(); null when it must be built again
    std::optional<ViewZoom> m_zoom; // empty: the fitted view
    std::optional<double> m_micrometresPerPixel;
    bool m_numbersShown = false;
    bool m_scaleBarShown = false;
    bool m_rejectedShown = false;
    QAction* m_rejectedAction = nullptr;
    bool m_spaceHeld = false;
    std::optional<QPointF> m_panFrom; // the device position of a pan in progress
    QPointF m_pointer; // the last widget position of the pointer over the display
    bool m_pointerInside = false;
    QString m_status;
    QMenu* m_menu = nullptr;
    QAction* m_numbersAction = nullptr;
    QAction* m_scaleBarAction = nullptr;
};

} // namespace qel
