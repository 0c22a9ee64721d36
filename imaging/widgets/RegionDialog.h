#pragma once

#include "imaging/widgets/RegionGeometry.h"

#include <QDialog>
#include <QImage>

#include <optional>

class QLabel;

namespace qel {

class RegionCanvas;

// The window of one Edit: "Select Process Area", the picture with the rectangle, a live
// readout of the rectangle and OK and Cancel. OK and Enter accept (exec gives
// QDialog::Accepted); Cancel, Escape and the close box reject. The dialog only collects the
// rectangle; the editor decides what becomes of it.
class RegionDialog final : public QDialog {
    Q_OBJECT
public:
    RegionDialog(QImage picture, std::optional<PixelRect> rect, QWidget* parent = nullptr);

    const std::optional<PixelRect>& region() const;
    RegionCanvas* canvas() const { return m_canvas; }

    // The readout's text for a rectangle (or for none).
    static QString readoutText(const std::optional<PixelRect>& rect);

private:
    RegionCanvas* m_canvas;
    QLabel* m_readout;
};

} // namespace qel
