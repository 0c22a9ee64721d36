#pragma once

#include <QWidget>

#include <cmath>

namespace qel {

// Window layouts are given in twips (1/1440 inch); 15 twips make one logical pixel at 96 DPI
// and Qt's high-DPI scaling takes care of denser screens. Each value is converted once and
// rounded once.
inline int pixelsOfTwips(double twips)
{
    return int(std::lround(twips / 15.0));
}

inline void placeInTwips(QWidget* widget, double left, double top, double width, double height)
{
    widget->setGeometry(
        pixelsOfTwips(left), pixelsOfTwips(top), pixelsOfTwips(width), pixelsOfTwips(height));
}

} // namespace qel
