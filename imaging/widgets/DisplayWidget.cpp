#include "imaging/widgets/DisplayWidget.h"

#include "imaging/rendering/DisplayGeometry.h"
#include "imaging/rendering/DisplayPicture.h"
#include "imaging/rendering/DisplayView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace qel {

namespace {

QRgb rgbOf(std::int32_t color)
{
    const auto value = std::uint32_t(color);
    return qRgb(int(value & 0xffu), int((value >> 8) & 0xffu), int((value >> 16) & 0xffu));
}

} // namespace

DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent)
    , m_drawColour(rgbOf(initialDrawColor))
{
    // Every pixel is painted from the view, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DisplayWidget::DrawColor(std::int32_t color)
{
    m_drawColour = rgbOf(color);
}

void DisplayWidget::Initialize()
{
    m_picture = QImage();
    m_drawings.clear();
    m_drawColour = rgbOf(initialDrawColor);
    contentChanged();
}

void DisplayWidget::SetImage(const QelImage& image)
{
    m_picture = pictureOf(image.data());
    m_drawings.clear();
    contentChanged();
}

void DisplayWidget::DrawObject(std::int32_t, const QelRect& rect)
{
    m_drawings.addOutline(pixelWindowOf(rect, m_picture.width(), m_picture.height()), m_drawColour);
    contentChanged();
}

void DisplayWidget::DrawObject(std::int32_t, const QelBlobResults& results)
{
    m_drawings.addParticles(results, m_drawColour);
    contentChanged();
}

void DisplayWidget::ClearDrawings()
{
    m_drawings.clear();
    contentChanged();
}

QImage DisplayWidget::composedImage() const
{
    return composeAtImageResolution(m_picture, m_drawings);
}

QRect DisplayWidget::imageArea() const
{
    return fittedRect(m_picture.size(), viewSize());
}

QSize DisplayWidget::viewSize() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

void DisplayWidget::contentChanged()
{
    m_view = QImage();
    update();
}

void DisplayWidget::paintEvent(QPaintEvent* event)
{
    try {
        const QSize size = viewSize();
        if (m_view.size() != size) {
            m_view = renderView(m_picture, m_drawings, size, backgroundColour);
            m_view.setDevicePixelRatio(devicePixelRatioF());
        }
        QPainter painter(this);
        // The painter is clipped to the exposed region, so only that part is copied.
        if (m_view.isNull())
            painter.fillRect(event->rect(), QColor::fromRgb(backgroundColour));
        else
            painter.drawImage(QPointF(0, 0), m_view);
    } catch (...) {
        // A failed repaint leaves the last picture on screen; the next change or resize tries
        // again.
        m_view = QImage();
    }
}

} // namespace qel
