/*
 * Carries the held rectangle into a modal window and the accepted choice back out of it. Edit
 * turns the held state into a RegionChoice, runs the dialog and stores a drawn rectangle or the
 * whole image in m_rect only after acceptance. An empty m_rect and a held rectangle of four -1s
 * are different states, although GetRect writes the same coordinates for both.
 */
#include "imaging/widgets/RegionEditor.h"

#include "imaging/rendering/DisplayPicture.h"
#include "imaging/widgets/RegionDialog.h"

namespace qel {

std::optional<PixelRect> shownPixelRect(const QelRect& rect, int imageWidth, int imageHeight)
{
    const PixelWindow window = pixelWindowOf(rect, imageWidth, imageHeight);
    if (window.isEmpty())
        return std::nullopt;
    // The pixel window has sorted sides, so the drawn order is put back per axis: X1 = 30, X2 = 10
    // gives x1 the window's right side and x2 its left.
    const bool xInOrder = rect.X1() <= rect.X2();
    const bool yInOrder = rect.Y1() <= rect.Y2();
    return PixelRect {xInOrder ? window.left : window.right, yInOrder ? window.top : window.bottom,
        xInOrder ? window.right : window.left, yInOrder ? window.bottom : window.top};
}

namespace {

QelRect rectOf(double x1, double y1, double x2, double y2)
{
    QelRect rect;
    rect.X1(x1);
    rect.Y1(y1);
    rect.X2(x2);
    rect.Y2(y2);
    return rect;
}

// What the window starts with, for what the editor holds and the image it shows.
RegionChoice choiceShown(const std::optional<QelRect>& held, int imageWidth, int imageHeight)
{
    if (!held)
        return NoArea {};
    // Must come before the pixel conversion, which would take the -1s for real coordinates.
    if (held->isWholeImage())
        return WholeImageArea {};
    if (const auto shown = shownPixelRect(*held, imageWidth, imageHeight))
        return *shown;
    return AreaOutsideImage {*held};
}

} // namespace

void RegionEditor::Edit(const QelImage& image, std::int32_t& result)
{
    const ImageData& data = image.data();
    QImage picture = pictureOf(data);
    RegionDialog dialog(
        std::move(picture), choiceShown(m_rect, data.width(), data.height()), m_owner.data());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // NoArea and AreaOutsideImage match neither branch, so m_rect keeps its exact former value
    // while result is still 1.
    if (accepted) {
        const RegionChoice& chosen = dialog.choice();
        if (const auto* drawn = std::get_if<PixelRect>(&chosen))
            m_rect = rectOf(drawn->x1, drawn->y1, drawn->x2, drawn->y2);
        else if (std::holds_alternative<WholeImageArea>(chosen))
            m_rect = rectOf(-1, -1, -1, -1);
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
    // The default QelRect is just a placeholder; its coordinates are not written out, since none
    // selects -1.
    const QelRect held = m_rect.value_or(QelRect {});
    const bool none = !m_rect;
    rect.X1(none ? -1 : held.X1());
    rect.Y1(none ? -1 : held.Y1());
    rect.X2(none ? -1 : held.X2());
    rect.Y2(none ? -1 : held.Y2());
}

} // namespace qel
