#pragma once

#include "sizewindow/KeptParticles.h"
#include "sizewindow/ScaleBar.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace qel {

// Annotations laid over the image display as a transparent child that lets every mouse event
// through: the number of each kept particle next to it (so that the labelling order can be
// seen; a number that would cover another, or lie partly outside the view, is left out), and
// a scale bar in the lower left corner. Both are off until switched on; without
// them the display looks exactly as before.
class DisplayAnnotations final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb textColour = 0xff000000u; // black, on a white halo
    static constexpr QRgb haloColour = 0xffffffffu;

    // Where the display shows the image: its area in the display's device pixels and the size
    // of the image shown, asked for at every paint.
    struct Placement {
        std::function<QRect()> imageArea;
        std::function<QSize()> imageSize;
    };

    DisplayAnnotations(QWidget& display, Placement placement);

    void showNumbers(bool on);
    void showScaleBar(bool on);
    bool numbersShown() const { return m_numbers; }
    bool scaleBarShown() const { return m_scaleBar; }

    // The particles to number, in numbering order (none: nothing to number).
    void setParticles(std::optional<KeptParticles> particles);
    // The scale for the bar; nothing: the bar is in pixels.
    void setScale(std::optional<double> micrometresPerPixel);

    // Where image point (x, y) lies in this widget's (logical) coordinates.
    QPointF widgetPointOf(double x, double y) const;
    // The scale bar as it is drawn now, or nothing.
    std::optional<ScaleBar> scaleBar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintNumbers(QPainter& painter) const;
    void layOutNumbers(QPainter& painter) const;
    void paintScaleBar(QPainter& painter) const;

    Placement m_placement;
    std::optional<KeptParticles> m_particles;
    std::optional<double> m_scale;
    bool m_numbers = false;
    bool m_scaleBar = false;

    // The numbers as last laid out, and what they were laid out for.
    struct NumbersKey {
        const void* particles = nullptr;
        QRect imageArea;
        QSize imageSize;
        QSize widgetSize;
        double ratio = 1;
        QFont font;
        bool operator==(const NumbersKey&) const = default;
    };
    mutable QImage m_numbersLayer;
    mutable NumbersKey m_numbersKey;
};

} // namespace qel
