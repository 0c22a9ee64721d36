/*
 * Draws particle numbers and a scale bar on a transparent widget that covers the display and
 * follows its size through an event filter. The setters store their value and ask for a repaint;
 * the placement callbacks are then queried while painting, and ImageToWidget turns image points
 * into widget points for both annotations. The bar is worked out afresh at each paint, whereas the
 * numbers are laid out into m_numbersLayer, which is reused as long as m_numbersKey still matches.
 */
#include "sizewindow/DisplayAnnotations.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace qel {

DisplayAnnotations::DisplayAnnotations(QWidget& display, Placement placement)
    : QWidget(&display)
    , m_placement(std::move(placement))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(display.rect());
    display.installEventFilter(this);
    // An explicit hide keeps the display's own show() from bringing this child up before an
    // annotation is switched on.
    hide();
}

bool DisplayAnnotations::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the base class returns false, so the display still handles the
    // event itself.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DisplayAnnotations::showNumbers(bool on)
{
    m_numbers = on;
    // One widget carries both annotations, so it may be hidden only when both are off.
    setVisible(m_numbers || m_scaleBar);
    update();
}

void DisplayAnnotations::showScaleBar(bool on)
{
    m_scaleBar = on;
    setVisible(m_numbers || m_scaleBar);
    update();
}

void DisplayAnnotations::setParticles(std::optional<KeptParticles> particles)
{
    m_particles = std::move(particles);
    // The key knows the particles by the address of their store alone, and a new store can land at
    // the address of a freed one. Dropping the layer here forces a new layout in that case too.
    m_numbersLayer = QImage();
    update();
}

void DisplayAnnotations::setScale(std::optional<double> micrometresPerPixel)
{
    // The numbers do not depend on the scale, so their layer stays valid.
    m_scale = micrometresPerPixel;
    update();
}

namespace {

// Image points to widget points for one placement, worked out once.
struct ImageToWidget {
    double left = 0, top = 0, xScale = 0, yScale = 0;

    ImageToWidget(const QRect& area, const QSize& image, double ratio)
    {
        // With nothing shown the factors stay 0, which avoids a division by zero and maps every
        // point to (0, 0).
        if (area.isEmpty() || image.isEmpty())
            return;
        left = area.left() / ratio;
        top = area.top() / ratio;
        // Dividing by the ratio turns device pixels into logical ones. An area 800 device pixels
        // wide at ratio 2 is 400 logical pixels; for an image 1600 pixels wide xScale is 0.25, so
        // x = 100 lies 25 to the right of left.
        xScale = area.width() / ratio / image.width();
        yScale = area.height() / ratio / image.height();
    }
    QPointF operator()(double x, double y) const
    {
        return QPointF(left + x * xScale, top + y * yScale);
    }
};

} // namespace

QPointF DisplayAnnotations::widgetPointOf(double x, double y) const
{
    return ImageToWidget(m_placement.imageArea(), m_placement.imageSize(), devicePixelRatioF())(
        x, y);
}

std::optional<ScaleBar> DisplayAnnotations::scaleBar() const
{
    const QSize size = m_placement.imageSize();
    if (!m_scaleBar || size.isEmpty() || m_placement.imageArea().isEmpty())
        return std::nullopt;
    return scaleBarFor(size.width(), m_scale);
}

void DisplayAnnotations::paintEvent(QPaintEvent*)
{
    // Qt does not support exceptions leaving an event handler, so they have to end here.
    try {
        QPainter painter(this);
        if (m_numbers)
            paintNumbers(painter);
        if (m_scaleBar)
            paintScaleBar(painter);
    } catch (...) {
        // Memory ran out: the annotations show again at the next paint.
    }
}

void DisplayAnnotations::paintNumbers(QPainter& painter) const
{
    if (!m_particles)
        return;
    // The numbers are laid out once for a placement and kept as a picture: a repaint then
    // only copies it.
    const NumbersKey key {m_particles->store.get(), m_placement.imageArea(),
        m_placement.imageSize(), size(), devicePixelRatioF(), painter.font()};
    if (m_numbersLayer.isNull() || !(key == m_numbersKey)) {
        // The layer is sized in device pixels, 800 x 600 for a 400 x 300 widget at ratio 2, so
        // that the text stays sharp. Setting the ratio on it lets the layout go on in logical
        // coordinates.
        m_numbersLayer = QImage(size() * key.ratio, QImage::Format_ARGB32_Premultiplied);
        m_numbersLayer.setDevicePixelRatio(key.ratio);
        m_numbersLayer.fill(Qt::transparent);
        QPainter layer(&m_numbersLayer);
        layer.setFont(painter.font());
        layOutNumbers(layer);
        m_numbersKey = key;
    }
    painter.drawImage(QPointF(0, 0), m_numbersLayer);
}

void DisplayAnnotations::layOutNumbers(QPainter& painter) const
{
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();
    // A number that would cover another one cannot be read: it is left out. The cells of a
    // coarse grid over the widget record where numbers are.
    const double cell = std::max(2.0, lineHeight / 2);
    // The extra column and row take a box that ends exactly on the widget's edge. With a cell of
    // 8, a width of 400 gives 51 columns, and x = 400 falls in column 50.
    const int columns = int(width() / cell) + 1;
    const int rows = int(height() / cell) + 1;
    std::vector<bool> taken(std::size_t(columns) * std::size_t(rows), false);
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    const QColor halo = QColor::fromRgb(haloColour);
    const QColor text = QColor::fromRgb(textColour);
    const ImageToWidget toWidget(
        m_placement.imageArea(), m_placement.imageSize(), devicePixelRatioF());
    auto isTaken = [&](double x, double y) {
        return taken[std::size_t(int(y / cell)) * std::size_t(columns)
            + std::size_t(int(x / cell))];
    };

    for (std::size_t i = 0; i < m_particles->size(); ++i) {
        const BlobResult& particle = (*m_particles)[i];
        // Beside the particle's top right corner, so that the particle itself stays visible.
        const QPointF corner = toWidget(particle.right + 1, particle.top);
        // Most numbers of a crowded view fall where one is already: they are passed over
        // before their text is even made.
        if (!bounds.contains(corner + QPointF(1, -lineHeight / 2))
            || isTaken(corner.x() + 1, corner.y()))
            continue;
        // The number is the position in the store plus one, so particles passed over still use up
        // theirs, and the numbers shown may have gaps.
        const QString number = QString::number(i + 1);
        // Centred vertically on the corner; the 2 added to the width leaves one pixel on each side
        // for the halo.
        const QRectF box(corner.x() + 1, corner.y() - lineHeight / 2,
            metrics.horizontalAdvance(number) + 2, lineHeight);
        if (!bounds.contains(box))
            continue;
        // Whole cells are claimed, both ends included: with a cell of 8, a box from x = 20 to 38
        // takes columns 2 to 4. Numbers that merely come close can therefore exclude each other,
        // and the lower one wins because it is placed first.
        const int left = int(box.left() / cell);
        const int right = int(box.right() / cell);
        const int top = int(box.top() / cell);
        const int bottom = int(box.bottom() / cell);
        bool free = true;
        for (int row = top; row <= bottom && free; ++row)
            for (int column = left; column <= right && free; ++column)
                free = !taken[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
        if (!free)
            continue;
        // Cells are marked only once all of them proved free, so a rejected number blocks no later
        // one.
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                taken[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = true;

        // Black on a white halo, readable on black, white and blue alike.
        const QPointF baseline(box.left() + 1, box.top() + metrics.ascent());
        // The halo is the same text drawn eight times, shifted by one pixel each way; it must come
        // before the black text, which it would otherwise cover.
        painter.setPen(halo);
        for (const QPointF offset : {QPointF(-1, -1), QPointF(0, -1), QPointF(1, -1),
                 QPointF(-1, 0), QPointF(1, 0), QPointF(-1, 1), QPointF(0, 1), QPointF(1, 1)})
            painter.drawText(baseline + offset, number);
        painter.setPen(text);
        painter.drawText(baseline, number);
    }
}

void DisplayAnnotations::paintScaleBar(QPainter& painter) const
{
    const auto bar = scaleBar();
    if (!bar)
        return;
    const QSize size = m_placement.imageSize();
    // y = height is the lower edge of the last image row, so the bar sits in the corner of the
    // image, not of the widget.
    const QPointF origin = widgetPointOf(0, size.height());
    const QPointF end = widgetPointOf(bar->pixels, size.height());
    // Measured through the same mapping as the image, so the bar follows the magnification: 200
    // image pixels at an xScale of 0.25 give a bar 50 long.
    const double length = end.x() - origin.x();
    const QFontMetricsF metrics(painter.font());
    const double margin = metrics.height() * 0.5;
    const double thickness = std::max(3.0, metrics.height() * 0.3);
    const double left = origin.x() + margin;
    const double bottom = origin.y() - margin;
    // The backing is as wide as the longer of bar and label, since a short bar can have a wider
    // label.
    const QRectF box(left - margin / 2, bottom - thickness - metrics.height() - margin / 2,
        std::max(length, metrics.horizontalAdvance(bar->label)) + margin,
        thickness + metrics.height() + margin);
    painter.fillRect(box, QColor::fromRgb(haloColour));
    painter.fillRect(
        QRectF(left, bottom - thickness, length, thickness), QColor::fromRgb(textColour));
    painter.setPen(QColor::fromRgb(textColour));
    painter.drawText(QPointF(left, bottom - thickness - metrics.descent() - 1), bar->label);
}

} // namespace qel
