#pragma once

#include <QImage>
#include <QLineF>
#include <QWidget>

#include <optional>

namespace qel {

// The original image, fitted into the view with its aspect ratio kept, on which the operator
// draws a line with the left mouse button (press at one end, release at the other) along a
// reference of known length. The line is kept in image coordinates (pixel (c, r) spans
// [c, c + 1] x [r, r + 1]), so its length is in image pixels whatever the view's size.
class CalibrationLineView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb lineColour = 0xffe69f00u; // orange over grey

    explicit CalibrationLineView(QImage image, QWidget* parent = nullptr);

    std::optional<QLineF> line() const { return m_line; }
    void setLine(const QLineF& line);
    // The length of the line in image pixels; nothing without a line.
    std::optional<double> lengthInPixels() const;

    // Where the image is drawn, in widget coordinates.
    QRectF imageRect() const;
    QPointF imagePointAt(const QPointF& widgetPoint) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void lineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    std::optional<QLineF> m_line;
    bool m_drawing = false;
};

} // namespace qel
