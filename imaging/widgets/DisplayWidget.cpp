#include "imaging/widgets/DisplayWidget.h"

namespace qel {

DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent)
{
}

} // namespace qel
