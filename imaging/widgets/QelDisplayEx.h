#pragma once

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"

#include <cstdint>

class QWidget;

namespace qel {

// The image display component (QelDisplayEx1): shows an image with overlay drawings.
// It is the one component with an area on the main window: widget() is the display itself,
// and the host window takes it over as a child (Qt parenting then owns it).
class QelDisplayEx {
public:
    virtual ~QelDisplayEx() = default;

    virtual QWidget* widget() = 0;

    // Colour of the following drawings: red + 256 * green + 65536 * blue.
    virtual void DrawColor(std::int32_t color) = 0;
    virtual void Initialize() = 0;
    // Shows the image without drawings: every drawing made before is removed, since it
    // belongs to the image it was made on. The display keeps its own copy of what it shows,
    // so later changes to the image appear only at the next SetImage.
    virtual void SetImage(const QelImage& image) = 0;
    // Draws the outline of a rectangle (all -1: the whole image's border).
    virtual void DrawObject(std::int32_t reserved, const QelRect& rect) = 0;
    // Draws every particle of a collection as its own pixels.
    virtual void DrawObject(std::int32_t reserved, const QelBlobResults& results) = 0;
    virtual void ClearDrawings() = 0;
};

} // namespace qel
