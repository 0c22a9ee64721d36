#pragma once

#include <QGroupBox>

namespace qel {

// A frame as the window design draws it: the border runs at half the caption's height from
// the frame's top and is broken where the caption stands, so controls placed just below the
// caption sit inside the border, never on it. The children are placed by hand, as everywhere
// in the design; the frame lays out nothing.
class FrameBox final : public QGroupBox {
    Q_OBJECT
public:
    explicit FrameBox(const QString& caption, QWidget* parent = nullptr);

    // Where the border runs (its top edge at half the caption's height) and where the caption
    // stands over it, in the frame's coordinates, for the frame's current font and size.
    QRect borderRect() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qel
