#pragma once

// Small helpers shared by the main window's tests.

#include "tests/support/Recording.h"

#include <QCoreApplication>
#include <QWidget>

#include <cmath>

namespace qel::test {

// A design length in twips as the window's pixels (15 twips to the pixel), rounded once.
inline int pixelsOfTwips(double twips)
{
    return int(std::lround(twips / 15.0));
}

// The window through start-up, with its events delivered.
struct StartedWorkstation : RecordingWorkstation {
    StartedWorkstation()
    {
        window->Form_Load();
        QCoreApplication::processEvents();
    }
    frmMainControls& ui() { return window->ui; }
};

} // namespace qel::test
