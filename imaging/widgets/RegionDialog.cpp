#include "imaging/widgets/RegionDialog.h"

#include "imaging/widgets/RegionCanvas.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace qel {

namespace {

std::optional<PixelRect> rectangleOf(const RegionChoice& choice)
{
    if (const auto* rect = std::get_if<PixelRect>(&choice))
        return *rect;
    return std::nullopt;
}

// A coordinate as the operator would write it: no trailing zeros, no exponent for the sizes
// an image has.
QString coordinateText(double value)
{
    return QString::number(value, 'g', 15);
}

// The readout's text for a choice on an image of the given size.
QString readoutText(const RegionChoice& choice, int imageWidth, int imageHeight)
{
    if (const auto* rect = std::get_if<PixelRect>(&choice))
        return QStringLiteral("X1 = %1, Y1 = %2, X2 = %3, Y2 = %4, %5 x %6 pixels")
            .arg(rect->x1)
            .arg(rect->y1)
            .arg(rect->x2)
            .arg(rect->y2)
            .arg(rect->width())
            .arg(rect->height());
    if (const auto* outside = std::get_if<AreaOutsideImage>(&choice)) {
        const QelRect& area = outside->area;
        // Beside the image, or within it but between the pixel centres (or not a number).
        const bool beside = std::max(area.X1(), area.X2()) < 0
            || std::min(area.X1(), area.X2()) > imageWidth - 1 || std::max(area.Y1(), area.Y2()) < 0
            || std::min(area.Y1(), area.Y2()) > imageHeight - 1;
        const QString text = beside
            ? QStringLiteral("The area (%1, %2)\u2013(%3, %4) lies outside this %5 \u00d7 %6 image")
            : QStringLiteral(
                "The area (%1, %2)\u2013(%3, %4) covers no pixel of this %5 \u00d7 %6 image");
        return text
            .arg(coordinateText(area.X1()), coordinateText(area.Y1()), coordinateText(area.X2()),
                coordinateText(area.Y2()))
            .arg(imageWidth)
            .arg(imageHeight);
    }
    return QStringLiteral("Whole image: drag on the image to draw a rectangle");
}

} // namespace

RegionDialog::RegionDialog(QImage picture, RegionChoice held, QWidget* parent)
    : QDialog(parent)
    , m_choice(std::move(held))
    , m_canvas(new RegionCanvas(std::move(picture), rectangleOf(m_choice), this))
    , m_readout(new QLabel(this))
    , m_wholeImage(new QPushButton(QStringLiteral("&Whole image"), this))
{
    setWindowTitle(QStringLiteral("Select Process Area"));
    setSizeGripEnabled(true);
    m_readout->setObjectName(QStringLiteral("readout"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // Beside OK and Cancel but never the button that Enter presses, and a click on it leaves
    // the keyboard with the rectangle.
    buttons->addButton(m_wholeImage, QDialogButtonBox::ResetRole);
    m_wholeImage->setAutoDefault(false);
    m_wholeImage->setFocusPolicy(Qt::TabFocus);
    m_wholeImage->setToolTip(QStringLiteral("Measure the whole image (Delete)"));
    connect(m_wholeImage, &QPushButton::clicked, this, &RegionDialog::chooseWholeImage);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_readout);
    layout->addWidget(buttons);

    connect(m_canvas, &RegionCanvas::rectChanged, this, [this] {
        if (m_canvas->region())
            m_choice = *m_canvas->region();
        showChoice();
    });
    showChoice();
    // The arrow keys belong to the rectangle, not to moving between the buttons.
    m_canvas->setFocus();
}

QString RegionDialog::readout() const
{
    return m_readout->text();
}

void RegionDialog::chooseWholeImage()
{
    m_choice = WholeImageArea {};
    m_canvas->clearRect();
    showChoice();
    m_canvas->setFocus(); // the keys stay with the picture, however the choice was made
}

void RegionDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        chooseWholeImage();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RegionDialog::showChoice()
{
    const QSize size = m_canvas->pictureSize();
    m_readout->setText(readoutText(m_choice, size.width(), size.height()));
}

} // namespace qel
