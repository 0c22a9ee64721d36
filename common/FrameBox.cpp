#include "common/FrameBox.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace qel {

namespace {

// The caption starts this far in from the frame's left edge, with this much border left out
// on either side of it.
constexpr int captionIndent = 6;
constexpr int captionGap = 2;

} // namespace

FrameBox::FrameBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
{
}

QRect FrameBox::borderRect() const
{
    return rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
}

QRect FrameBox::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = metrics.horizontalAdvance(title());
    return QRect(captionIndent, 0, textWidth + 2 * captionGap, metrics.height())
        .intersected(rect());
}

void FrameBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect caption = captionRect();
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(caption));
    // The etched line of the classic frame: a dark line with a light one inside it.
    qDrawShadeRect(&painter, borderRect(), palette(), true, 1);
    painter.restore();
    if (!caption.isEmpty())
        style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
            isEnabled(), title(), QPalette::WindowText);
}

} // namespace qel
