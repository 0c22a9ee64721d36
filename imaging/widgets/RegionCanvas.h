#pragma once

#include "imaging/widgets/RegionGeometry.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace qel {

// The drawing area of the region editor: the picture fitted into the widget with its aspect
// ratio kept, the rectangle over it, and the pointer and keys that change the rectangle.
//
// Pointer: a drag that starts outside the rectangle draws a new one from the pixel where it
// started, the pointer pulling its second corner; one that starts inside moves it; one that
// starts within gripReach widget pixels of an edge or corner resizes it. The cursor shows
// which of these a drag would do. A press changes nothing until the pointer has moved the
// platform's drag distance (QApplication::startDragDistance) from it, so a stray click never
// replaces the rectangle; from then on the drag follows the pointer, back to where it began
// if the operator wants a single pixel.
// Keys: the arrows move the rectangle by one pixel, Shift with the arrows moves its right or
// bottom side by one pixel (at least one pixel stays). With no rectangle yet, the first arrow
// key puts a one-pixel rectangle on the top-left pixel, so the keyboard alone can draw one.
// Every coordinate is a whole pixel inside the picture. Enter, Escape and Delete are left to
// the dialog.
// Zoom and pan, as on the display, so that an area on a large image can be set to the pixel:
// the wheel zooms about the pointer, a drag with the middle button (or the left button while
// Space is held) pans, and + (or =), -, 0 (fit) and 1 (one image pixel per widget pixel) zoom
// about the centre. The picture starts fitted; a zoomed picture is shown with whole widget
// pixels per side (fit() tells where), by the same rule for the picture and the pointer.
class RegionCanvas final : public QWidget {
    Q_OBJECT
public:
    static constexpr int gripReach = 4;

    // The picture as pictureOf makes it; a null picture (an empty image) shows nothing and
    // takes no rectangle.
    RegionCanvas(QImage picture, std::optional<PixelRect> rect, QWidget* parent = nullptr);

    const std::optional<PixelRect>& region() const { return m_rect; }
    // Takes the rectangle off the picture (a drag in progress ends with it).
    void clearRect();
    QSize pictureSize() const { return m_picture.size(); }
    // How the picture sits in the widget at its present size.
    ImageFit fit() const;
    // A widget point that shows image pixel (column, row): the first widget pixel showing it,
    // or, where the picture is shown smaller and skips that pixel, the one showing the next.
    QPoint pointOf(int column, int row) const;

    QSize sizeHint() const override;

    bool isFitted() const { return !m_zoomed; }
    // Magnifies by factor (clamped to an eighth of the fitted size, or of one image pixel per
    // widget pixel, up to 64 widget pixels per image pixel) keeping the image point under
    // widget pixel `at` there; about the centre without `at`.
    void zoomBy(double factor, std::optional<QPoint> at = std::nullopt);
    void fitToWidget();
    void showActualPixels();
    void panBy(QPoint delta);

Q_SIGNALS:
    void rectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool hasPicture() const { return !m_picture.isNull(); }
    QPoint pixelAt(QPoint widgetPoint) const;
    void setRect(const PixelRect& rect);
    // Follows a pressed pointer now at widget pixel `at`, once it is far enough from the press.
    void dragTo(QPoint at);
    void showGripUnder(QPoint widgetPoint);
    void setZoomed(const ImageFit& zoomed);
    bool zoomKey(int key);

    QImage m_picture;
    std::optional<PixelRect> m_rect;

    // The picture as shown at the widget's size: rendered again only when the size changes, so
    // a drag repaints one widget-sized image whatever the size of the image.
    QImage m_shown;

    bool m_pressed = false; // the left button went down on the picture and is held
    bool m_dragging = false; // ... and the pointer has gone the drag distance since
    RegionGrip m_grip = RegionGrip::Outside;
    PixelRect m_dragStart;
    QPoint m_pressPoint; // widget pixel
    QPoint m_pressPixel; // image pixel

    std::optional<ImageFit> m_zoomed; // empty: fitted
    std::optional<QPoint> m_panFrom; // widget pixel of a pan in progress
    bool m_spaceHeld = false;
};

} // namespace qel
