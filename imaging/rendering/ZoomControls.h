#pragma once

#include <QPoint>
#include <Qt>

#include <cmath>

namespace qel {

// The operator's zoom controls, one set for every zoomable view (the display, the region
// editor, the calibration line): + (or =) and - zoom by a step about the view's centre, 0 fits
// the image, 1 shows one image pixel per screen pixel; a wheel notch zooms by a smaller step.

inline constexpr double zoomKeyStep = 1.5;
inline constexpr double zoomWheelStepPerNotch = 1.25;

// Carries out the zoom key `key` on a view through its three operations; false, doing
// nothing, for any other key.
template <typename ZoomBy, typename Fit, typename ActualPixels>
bool applyZoomKey(int key, ZoomBy zoomBy, Fit fit, ActualPixels actualPixels)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(zoomKeyStep);
        return true;
    case Qt::Key_Minus:
        zoomBy(1 / zoomKeyStep);
        return true;
    case Qt::Key_0:
        fit();
        return true;
    case Qt::Key_1:
        actualPixels();
        return true;
    default:
        return false;
    }
}

// Whether a wheel turn (QWheelEvent::angleDelta) turned the wheel at all.
inline bool wheelTurned(QPoint angleDelta)
{
    return angleDelta.y() != 0;
}

// The zoom factor of a wheel turn: one step per notch, fractions of a notch for fine wheels.
inline double wheelZoomFactor(QPoint angleDelta)
{
    constexpr double notch = 120; // angleDelta of one notch of an ordinary wheel
    return std::pow(zoomWheelStepPerNotch, angleDelta.y() / notch);
}

} // namespace qel
