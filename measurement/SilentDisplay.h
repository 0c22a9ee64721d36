#pragma once

#include "imaging/core/QelDrawing.h"

namespace qel {

// A drawing that shows nothing, for measurements without a window (the batch, the Python
// module): every drawing call is accepted and ignored, so a run pays nothing for drawings
// nobody sees.
class SilentDisplay final : public QelDrawing {
public:
    void DrawColor(std::int32_t) override { }
    void SetImage(const QelImage&) override { }
    void DrawObject(std::int32_t, const QelRect&) override { }
    void DrawObject(std::int32_t, const QelBlobResults&) override { }
    void ClearDrawings() override { }
};

} // namespace qel
