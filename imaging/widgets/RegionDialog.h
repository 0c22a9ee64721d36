#pragma once

#include "imaging/core/QelRect.h"
#include "imaging/widgets/RegionGeometry.h"

#include <QDialog>
#include <QImage>

#include <variant>

class QLabel;
class QPushButton;

namespace qel {

class RegionCanvas;

// What the region editor's window holds, as the readout names it:
struct NoArea { }; // nothing held: the measurement takes the whole image
struct WholeImageArea { }; // the whole image chosen ("Whole image" or Delete)
struct AreaOutsideImage { // an area held from before that covers none of this image's pixels
    QelRect area;
};
// ... or a rectangle of this image's pixels (PixelRect), drawn or held from before.
using RegionChoice = std::variant<NoArea, WholeImageArea, AreaOutsideImage, PixelRect>;

// The window of one Edit: "Select Process Area", the picture with the rectangle, a readout
// that always says what the window holds, and "Whole image", OK and Cancel. "Whole image"
// and the Delete key choose the whole image and take the rectangle off the picture; drawing
// one on the picture takes that choice back. OK and Enter accept (exec gives
// QDialog::Accepted); Cancel, Escape and the close box reject. The dialog only collects the
// choice; the editor decides what becomes of it.
class RegionDialog final : public QDialog {
    Q_OBJECT
public:
    // The picture as pictureOf makes it; `held` as the window opens. A PixelRect must lie
    // inside the picture.
    RegionDialog(QImage picture, RegionChoice held, QWidget* parent = nullptr);

    const RegionChoice& choice() const { return m_choice; }
    RegionCanvas* canvas() const { return m_canvas; }
    QPushButton* wholeImageButton() const { return m_wholeImage; }
    QString readout() const;

    // Chooses the whole image, as the "Whole image" button does.
    void chooseWholeImage();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showChoice();

    RegionChoice m_choice;
    RegionCanvas* m_canvas;
    QLabel* m_readout;
    QPushButton* m_wholeImage;
};

} // namespace qel
