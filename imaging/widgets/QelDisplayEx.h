#pragma once

#include "imaging/core/QelDrawing.h"

class QWidget;

namespace qel {

// The image display component (QelDisplayEx1): shows an image with overlay drawings (the
// drawing calls of QelDrawing). It is the one component with an area on the main window:
// widget() is the display itself, and the host window takes it over as a child (Qt parenting
// then owns it).
class QelDisplayEx : public QelDrawing {
public:
    virtual QWidget* widget() = 0;

    virtual void Initialize() = 0;
};

} // namespace qel
