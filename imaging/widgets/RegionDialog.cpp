#include "imaging/widgets/RegionDialog.h"

#include "imaging/widgets/RegionCanvas.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qel {

RegionDialog::RegionDialog(QImage picture, std::optional<PixelRect> rect, QWidget* parent)
    : QDialog(parent)
    , m_canvas(new RegionCanvas(std::move(picture), rect, this))
    , m_readout(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Select Process Area"));
    setSizeGripEnabled(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_readout);
    layout->addWidget(buttons);

    m_readout->setText(readoutText(m_canvas->region()));
    connect(m_canvas, &RegionCanvas::rectChanged, this,
        [this] { m_readout->setText(readoutText(m_canvas->region())); });
    // The arrow keys belong to the rectangle, not to moving between the buttons.
    m_canvas->setFocus();
}

const std::optional<PixelRect>& RegionDialog::region() const
{
    return m_canvas->region();
}

QString RegionDialog::readoutText(const std::optional<PixelRect>& rect)
{
    if (!rect)
        return QStringLiteral("No rectangle: drag on the image to draw one");
    return QStringLiteral("X1 = %1, Y1 = %2, X2 = %3, Y2 = %4, %5 x %6 pixels")
        .arg(rect->x1)
        .arg(rect->y1)
        .arg(rect->x2)
        .arg(rect->y2)
        .arg(rect->width())
        .arg(rect->height());
}

} // namespace qel
