#pragma once

#include <QFont>
#include <QStringList>

namespace qel {

// The font of every control that shows text: "MS Sans Serif", 8.25 points, regular weight,
// requested as designed. Where that font is missing, a metric-close sans serif stands in.
QFont controlFont();

} // namespace qel
