#pragma once

#include "imaging/rendering/DisplayZoom.h"

#include <QImage>
#include <QLineF>
#include <QWidget>

#include <optional>

namespace qel {

// The original image, fitted into the view with its aspect ratio kept, on which the operator
// draws a line with the left mouse button (press at one end, release at the other) along a
// reference of known length. The view zooms and pans as the region editor does: the wheel
// zooms about the cursor, the middle button (or Space with the left button) drags the image,
// and the keys +, -, 0 (fit) and 1 (one image pixel per view pixel) set the magnification.
// The line is kept in image coordinates (pixel (c, r) spans [c, c + 1] x [r, r + 1]), so its
// length is in image pixels whatever the view's size or zoom.
class CalibrationLineView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb lineColour = 0xffe69f00u; // orange over grey

    explicit CalibrationLineView(QImage image, QWidget* parent = nullptr);

    std::optional<QLineF> line() const { return m_line; }
    void setLine(const QLineF& line);
    // The length of the line in image pixels; nothing without a line.
    std::optional<double> lengthInPixels() const;

    // Where the image is drawn, in widget coordinates (larger than the view when zoomed in).
    QRectF imageRect() const;
    // The image point under widgetPoint, clamped to the image.
    QPointF imagePointAt(const QPointF& widgetPoint) const;

    // The view in force: the fitted view until the operator zooms or pans.
    ViewZoom zoom() const;
    // Magnifies by factor (clamped to the reachable scales) keeping the image point under
    // widgetPoint (the view's centre without one) where it is.
    void zoomBy(double factor, std::optional<QPointF> widgetPoint = std::nullopt);
    void fitToView();
    void showActualPixels();
    void panBy(QPointF delta);

    QSize sizeHint() const override;

Q_SIGNALS:
    void lineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QImage m_image;
    std::optional<QLineF> m_line;
    bool m_drawing = false;
    std::optional<ViewZoom> m_zoom; // nothing while the view is fitted
    std::optional<QPointF> m_panFrom; // the last pointer position of a pan drag
    bool m_spaceHeld = false;
};

} // namespace qel
