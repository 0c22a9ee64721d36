#pragma once

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"

#include <cstdint>

namespace qel {

// What a measurement draws on: an image with overlay drawings, without saying where they
// appear. The display component extends it (QelDisplayEx); qelmeasure's overlay implements it
// without a window. No Qt, so the measurement that draws through it needs none.
class QelDrawing {
public:
    virtual ~QelDrawing() = default;

    // Colour of the following drawings: red + 256 * green + 65536 * blue.
    virtual void DrawColor(std::int32_t color) = 0;
    // Shows the image without drawings: every drawing made before is removed, since it
    // belongs to the image it was made on. The drawing keeps its own copy of the image, so
    // later changes to the image appear only at the next SetImage.
    virtual void SetImage(const QelImage& image) = 0;
    // Draws the outline of a rectangle (all -1: the whole image's border).
    virtual void DrawObject(std::int32_t reserved, const QelRect& rect) = 0;
    // Draws every particle of a collection as its own pixels.
    virtual void DrawObject(std::int32_t reserved, const QelBlobResults& results) = 0;
    virtual void ClearDrawings() = 0;
};

} // namespace qel
