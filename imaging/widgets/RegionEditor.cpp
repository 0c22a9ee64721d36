#include "imaging/widgets/RegionEditor.h"

#include "imaging/widgets/DisplayPicture.h"
#include "imaging/widgets/RegionDialog.h"

namespace qel {

std::optional<PixelRect> shownPixelRect(const QelRect& rect, int imageWidth, int imageHeight)
{
    const PixelWindow window = pixelWindowOf(rect, imageWidth, imageHeight);
    if (window.isEmpty())
        return std::nullopt;
    const bool xInOrder = rect.X1() <= rect.X2();
    const bool yInOrder = rect.Y1() <= rect.Y2();
    return PixelRect {xInOrder ? window.left : window.right, yInOrder ? window.top : window.bottom,
        xInOrder ? window.right : window.left, yInOrder ? window.bottom : window.top};
}

void RegionEditor::Edit(const QelImage& image, std::int32_t& result)
{
    const ImageData& data = image.data();
    QImage picture = pictureOf(data);
    std::optional<PixelRect> start;
    if (m_rect)
        start = shownPixelRect(*m_rect, data.width(), data.height());

    RegionDialog dialog(std::move(picture), start, m_owner.data());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted && dialog.region()) {
        const PixelRect& drawn = *dialog.region();
        QelRect chosen;
        chosen.X1(drawn.x1);
        chosen.Y1(drawn.y1);
        chosen.X2(drawn.x2);
        chosen.Y2(drawn.y2);
        m_rect = chosen;
    }
    result = accepted ? 1 : 0;
}

void RegionEditor::SetRect(const QelRect& rect)
{
    if (rect.isWholeImage())
        m_rect.reset();
    else
        m_rect = rect;
}

void RegionEditor::GetRect(QelRect& rect) const
{
    const QelRect held = m_rect.value_or(QelRect {});
    const bool none = !m_rect;
    rect.X1(none ? -1 : held.X1());
    rect.Y1(none ? -1 : held.Y1());
    rect.X2(none ? -1 : held.X2());
    rect.Y2(none ? -1 : held.Y2());
}

} // namespace qel
