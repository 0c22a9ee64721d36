#pragma once

#include "imaging/widgets/QelDisplayEx.h"

#include <QWidget>

namespace qel {

// Placeholder until the display lands: an empty area that ignores every call.
class DisplayWidget final : public QWidget, public QelDisplayEx {
    Q_OBJECT
public:
    explicit DisplayWidget(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void DrawColor(std::int32_t) override {}
    void Initialize() override {}
    void SetImage(const QelImage&) override {}
    void DrawObject(std::int32_t, const QelRect&) override {}
    void DrawObject(std::int32_t, const QelBlobResults&) override {}
    void ClearDrawings() override {}
};

} // namespace qel
