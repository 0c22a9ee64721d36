#pragma once

// Drives real modal windows from a timer: the step runs once a modal widget other than the
// one given is up, from inside that window's own event loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qel::testing {

inline void whenModalShows(
    std::function<void(QWidget*)> step, QWidget* notThis = nullptr, int triesLeft = 500)
{
    QTimer::singleShot(10, [step = std::move(step), notThis, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != notThis && modal->isVisible()) {
            step(modal);
            return;
        }
        if (triesLeft > 0) {
            whenModalShows(step, notThis, triesLeft - 1);
            return;
        }
        ADD_FAILURE() << "no modal window came up";
        if (modal)
            modal->hide(); // ends its event loop so the test can finish
    });
}

// Whether any top-level window is still shown.
inline bool anyWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(
        windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); });
}

} // namespace qel::testing
