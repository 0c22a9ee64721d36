#pragma once

#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"

#include <cstdint>

class QWidget;

namespace qel {

// The interactive region editor component (QelROI1).
class QelROI {
public:
    virtual ~QelROI() = default;

    // The window over which Edit shows itself modally (may be null).
    virtual void setOwnerWindow(QWidget* owner) = 0;

    virtual void EditMode(bool value) = 0;
    // 1 when the editor holds a rectangle that GetRect can return.
    virtual std::int32_t RegionState() const = 0;
    // Lets the operator draw or change the rectangle on the image; result 1 means accepted.
    virtual void Edit(const QelImage& image, std::int32_t& result) = 0;
    // The editor's rectangle becomes the rectangle's coordinates (all -1: none yet).
    virtual void SetRect(const QelRect& rect) = 0;
    // Writes the editor's rectangle; the corners may come in either order.
    virtual void GetRect(QelRect& rect) const = 0;
};

} // namespace qel
