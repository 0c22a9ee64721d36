#pragma once

#include "imaging/widgets/QelROI.h"
#include "imaging/widgets/RegionGeometry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace qel {

// The region editor (QelROI1): the operator draws, moves and resizes one rectangle on an
// image in a modal window of its own (RegionDialog), or chooses the whole image.
//
// The rectangle is held as given to SetRect or as last accepted. Edit shows it on the image
// as the pixels it covers there (QelRect's rule, clipped to the image) and gives back whole
// pixel coordinates, the corners in the order they were drawn. A held rectangle that covers
// none of the image's pixels is not drawn; the window's readout names it and says that it lies
// outside the image, and OK keeps it unless the operator draws another or chooses the whole
// image. Only OK (or Enter) changes the held rectangle; Cancel, Escape and the close box leave
// it as it was.
class RegionEditor final : public QelROI {
public:
    // Edit shows itself over this window and blocks it; not owned, may be null or go away
    // (Edit is then modal for the whole application).
    void setOwnerWindow(QWidget* owner) override { m_owner = owner; }

    // Has no effect: Edit always offers drawing, moving and resizing alike, whatever the
    // mode. The workstation only ever writes false.
    void EditMode(bool) override { }

    // 1 when the editor holds a rectangle, 0 when it holds none (after SetRect with all four
    // coordinates -1, until an accepted Edit brings one). The whole image, chosen in Edit,
    // is held as a rectangle of four coordinates -1: RegionState 1, and GetRect gives the -1s
    // that stand for the whole image, so a caller that stores an accepted rectangle stores it.
    std::int32_t RegionState() const override { return m_rect ? 1 : 0; }

    // Shows the image with the rectangle and returns when the operator has finished: result 1
    // for OK or Enter, 0 for Cancel, Escape or the close box. Accepted, the editor holds what
    // the window held: the rectangle drawn or kept, the whole image ("Whole image" or the
    // Delete key), or, when nothing was chosen, what it held before. Throws std::bad_alloc
    // when the image cannot be shown (the held rectangle and result are then unchanged).
    void Edit(const QelImage& image, std::int32_t& result) override;

    // Holds the rectangle's four coordinates as given; all four -1: no rectangle.
    void SetRect(const QelRect& rect) override;

    // Writes the held rectangle (all four -1 when there is none).
    void GetRect(QelRect& rect) const override;

private:
    QPointer<QWidget> m_owner;
    std::optional<QelRect> m_rect;
};

// The rectangle as the editor shows it on an image of the given size: the pixels it covers
// there, in whole pixels, with the corners in the rectangle's own order. None when it covers
// no pixel of the image.
std::optional<PixelRect> shownPixelRect(const QelRect& rect, int imageWidth, int imageHeight);

} // namespace qel
