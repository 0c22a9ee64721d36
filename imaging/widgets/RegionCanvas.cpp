/*
 * Shows a picture on which the operator draws, moves and resizes one rectangle, by mouse or arrow
 * keys. The rectangle is held in image pixels, and painting, hit testing and dragging all place it
 * through fit(), so what is seen and what is grabbed agree. A press records the grip, the starting
 * rectangle and the pixel under the pointer; moves work out the rectangle from that start, and the
 * release ends the drag. Changes by mouse and keys go through setRect, which repaints and emits
 * rectChanged only when the rectangle differs.
 */
#include "imaging/widgets/RegionCanvas.h"

#include "imaging/rendering/DisplayView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <new>

namespace qel {

namespace {

// The size a picture asks for: small pictures enlarged by a whole factor, large ones shrunk,
// both to fit a box that leaves room for the rest of the dialog on a small screen.
constexpr int preferredWidth = 640;
constexpr int preferredHeight = 480;
constexpr QSize smallestCanvas(160, 120);

Qt::CursorShape cursorFor(RegionGrip grip)
{
    switch (grip) {
    case RegionGrip::Outside:
        return Qt::CrossCursor;
    case RegionGrip::Inside:
        return Qt::SizeAllCursor;
    case RegionGrip::Left:
    case RegionGrip::Right:
        return Qt::SizeHorCursor;
    case RegionGrip::Top:
    case RegionGrip::Bottom:
        return Qt::SizeVerCursor;
    case RegionGrip::TopLeft:
    case RegionGrip::BottomRight:
        return Qt::SizeFDiagCursor;
    case RegionGrip::TopRight:
    case RegionGrip::BottomLeft:
        return Qt::SizeBDiagCursor;
    }
    return Qt::CrossCursor;
}

// The widget pixel under a pointer position. Pixel x covers [x, x + 1), so a fractional
// position (a high-density screen) belongs to the pixel it lies in, not the nearest one.
QPoint widgetPixelOf(const QPointF& position)
{
    return {int(std::floor(position.x())), int(std::floor(position.y()))};
}

} // namespace

// A rectangle given without a picture is dropped, since its coordinates would refer to nothing.
RegionCanvas::RegionCanvas(QImage picture, std::optional<PixelRect> rect, QWidget* parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
    , m_rect(hasPicture() ? rect : std::nullopt)
{
    // The arrow keys arrive only while the canvas has the focus, which it can take by click or by
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is down, and the cursor could not
    // show the grip before a press.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
    setCursor(Qt::CrossCursor);
}

// A stored zoom takes the place of the fit to the widget. Otherwise the fit is computed from the
// current size, so it is right after a resize.
ImageFit RegionCanvas::fit() const
{
    if (m_zoomed)
        return *m_zoomed;
    return ImageFit::of(m_picture.width(), m_picture.height(), width(), height());
}

QPoint RegionCanvas::pointOf(int column, int row) const
{
    const ImageFit placed = fit();
    return {placed.x.firstWidgetPixelOf(column), placed.y.firstWidgetPixelOf(row)};
}

QSize RegionCanvas::sizeHint() const
{
    if (!hasPicture())
        return smallestCanvas;
    const int w = m_picture.width();
    const int h = m_picture.height();
    QSize wanted;
    if (w <= preferredWidth && h <= preferredHeight) {
        // The smaller factor keeps both sides inside the box: 200 x 100 allows 3 across and 4
        // down, so it asks for 600 x 300. The test above makes the factor at least 1.
        const int factor = std::min(preferredWidth / w, preferredHeight / h);
        wanted = QSize(w * factor, h * factor);
    } else {
        const ImageFit box = ImageFit::of(w, h, preferredWidth, preferredHeight);
        wanted = QSize(box.x.shownSize, box.y.shownSize);
    }
    return wanted.expandedTo(smallestCanvas);
}

QPoint RegionCanvas::pixelAt(QPoint widgetPoint) const
{
    const ImageFit placed = fit();
    return {placed.x.pixelAt(widgetPoint.x()), placed.y.pixelAt(widgetPoint.y())};
}

void RegionCanvas::setRect(const PixelRect& rect)
{
    // Most small pointer moves stay within one image pixel and end here, without a repaint or a
    // signal.
    if (m_rect == rect)
        return;
    m_rect = rect;
    update();
    Q_EMIT rectChanged();
}

void RegionCanvas::clearRect()
{
    // The drag ends even when there is no rectangle yet. Otherwise the next move with the button
    // still down would draw one again.
    m_pressed = false;
    m_dragging = false;
    if (!m_rect)
        return;
    m_rect.reset();
    update();
    Q_EMIT rectChanged();
}

void RegionCanvas::showGripUnder(QPoint widgetPoint)
{
    const RegionGrip grip = m_rect && hasPicture()
        ? gripAt(*m_rect, fit(), widgetPoint.x(), widgetPoint.y(), gripReach)
        : RegionGrip::Outside;
    setCursor(cursorFor(grip));
}

void RegionCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rendered picture is kept between paints, so a drag only redraws the outline over it.
    // This test notices a new widget size but not a new m_zoomed, so a change of zoom has to empty
    // m_shown.
    if (m_shown.size() != size()) {
        try {
            const QRgb background = palette().color(QPalette::Dark).rgb();
            if (m_zoomed) {
                const ImageFit& z = *m_zoomed;
                // The scale is taken for each axis on its own: 300 widget pixels for 100 image
                // pixels give 3.0.
                m_shown = renderZoomed(m_picture, DisplayDrawings(),
                    QPointF(double(z.x.shownSize) / z.x.imageSize,
                        double(z.y.shownSize) / z.y.imageSize),
                    QPointF(z.x.offset, z.y.offset), size(), background);
            } else {
                m_shown = renderView(m_picture, DisplayDrawings(), size(), background);
            }
        } catch (const std::bad_alloc&) {
            m_shown = QImage(); // shown as background; the next resize tries again
        }
    }
    if (m_shown.isNull())
        painter.fillRect(rect(), palette().color(QPalette::Dark));
    else
        painter.drawImage(0, 0, m_shown);
    if (!hasPicture())
        return;
    const ImageFit placed = fit();
    if (!m_rect)
        return;

    // The outline runs over the widget pixels that show the rectangle's border pixels, so
    // the operator sees exactly which pixels are inside.
    const int left = placed.x.firstWidgetPixelOf(m_rect->left());
    // The last widget pixel is the one before the next column starts: at scale 3 with no offset,
    // columns 2 to 4 run from 6 to 14. In a shrunk picture neighbouring columns can start at the
    // same widget pixel, and max then keeps right from falling before left.
    const int right = std::max(left, placed.x.firstWidgetPixelOf(m_rect->right() + 1) - 1);
    const int top = placed.y.firstWidgetPixelOf(m_rect->top());
    const int bottom = std::max(top, placed.y.firstWidgetPixelOf(m_rect->bottom() + 1) - 1);
    // The half pixel puts the line through pixel centres. With left 6 and right 14 it runs from
    // 6.5 to 14.5, so both end pixels are painted.
    const QRectF outline(left + 0.5, top + 0.5, right - left, bottom - top);
    painter.setPen(QPen(Qt::red, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outline);
    painter.setBrush(Qt::red);
    constexpr int handle = 2; // half the side of a corner handle
    for (const QPointF corner :
        {outline.topLeft(), outline.topRight(), outline.bottomLeft(), outline.bottomRight()})
        painter.drawRect(QRectF(corner.x() - handle, corner.y() - handle, 2 * handle, 2 * handle));
}

void RegionCanvas::mousePressEvent(QMouseEvent* event)
{
    const bool pan
        = event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_spaceHeld);
    // A pan cannot start during a drag, whose press point and pixel were taken under the present
    // placement.
    if (pan && hasPicture() && !m_pressed) {
        m_panFrom = widgetPixelOf(event->position());
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !hasPicture()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = widgetPixelOf(event->position());
    const QPoint pixel = pixelAt(at);
    // The grip is chosen once, at the press, so it stays the same while the edges move under the
    // pointer.
    m_grip = m_rect ? gripAt(*m_rect, fit(), at.x(), at.y(), gripReach) : RegionGrip::Outside;
    // Outside the rectangle a new one starts as the single pixel pressed. It is only remembered
    // here, so a plain click leaves the present rectangle alone.
    m_dragStart = m_grip == RegionGrip::Outside
        ? PixelRect {pixel.x(), pixel.y(), pixel.x(), pixel.y()}
        : *m_rect;
    m_pressPoint = at;
    m_pressPixel = pixel;
    m_pressed = true;
    m_dragging = false;
    event->accept();
}

void RegionCanvas::dragTo(QPoint at)
{
    // The distance keeps a slightly shaky click from changing the rectangle. Once it is passed,
    // the drag goes on even when the pointer comes back near the press.
    if (!m_dragging) {
        if ((at - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
    }
    const QPoint pixel = pixelAt(at);
    // The shift is counted from the press and applied to the starting rectangle, not to the last
    // one. A press on column 10 with the pointer now on 14 gives 4, however many moves came
    // between, so rounding errors do not add up.
    setRect(draggedRect(m_dragStart, m_grip, pixel.x() - m_pressPixel.x(),
        pixel.y() - m_pressPixel.y(), m_picture.width(), m_picture.height()));
}

void RegionCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = widgetPixelOf(event->position());
    if (m_panFrom) {
        panBy(at - *m_panFrom);
        m_panFrom = at;
        event->accept();
        return;
    }
    if (!m_pressed) {
        showGripUnder(at);
        return;
    }
    dragTo(at);
    event->accept();
}

void RegionCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panFrom) {
        m_panFrom.reset();
        // Replaces the closed hand of the pan by the cursor for what now lies under the pointer.
        showGripUnder(widgetPixelOf(event->position()));
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = widgetPixelOf(event->position());
    dragTo(at); // a release away from the last move still ends the drag where it is
    m_pressed = false;
    m_dragging = false;
    showGripUnder(at);
    event->accept();
}

void RegionCanvas::keyPressEvent(QKeyEvent* event)
{
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        // Keys that are neither arrows nor zoom keys go to the base class, which lets them reach
        // the parent.
        if (zoomKey(event->key())) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A key step during a drag would be lost at the next move, which starts again from
    // m_dragStart.
    if (!hasPicture() || m_pressed)
        return;
    // With nothing to move, the first arrow key only puts a default rectangle in place; the next
    // one moves or resizes it.
    if (!m_rect) {
        setRect(PixelRect {});
        return;
    }
    const int w = m_picture.width();
    const int h = m_picture.height();
    setRect(event->modifiers().testFlag(Qt::ShiftModifier) ? resizedRect(*m_rect, dx, dy, w, h)
                                                           : movedRect(*m_rect, dx, dy, w, h));
}

} // namespace qel
