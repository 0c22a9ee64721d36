#pragma once

#include "imaging/widgets/QelDisplayEx.h" // the interface only: no widget is made

namespace qel {

// A display that shows nothing, for measurements without a window (the batch, the Python
// module): every drawing call is accepted and ignored, so a run pays nothing for drawings
// nobody sees. It has no widget.
class SilentDisplay final : public QelDisplayEx {
public:
    QWidget* widget() override { return nullptr; }
    void DrawColor(std::int32_t) override { }
    void Initialize() override { }
    void SetImage(const QelImage&) override { }
    void DrawObject(std::int32_t, const QelRect&) override { }
    void DrawObject(std::int32_t, const QelBlobResults&) override { }
    void ClearDrawings() override { }
};

} // namespace qel
