#pragma once

#include "dialogs/PathDialogWindow.h"

#include <memory>

namespace qel {

// Where a dialog object keeps its window between loading and unloading. An unloaded window
// is hidden at once but destroyed only when it can no longer be on the call stack (an OK
// button's click unloads its own window): when the modal showing returns, when the next
// window is made, or with the slot.
class DialogWindowSlot {
public:
    bool isLoaded() const { return m_window != nullptr; }
    PathDialogWindow* window() const { return m_window.get(); }

    // Makes the window of a new loading; the caller then adds the controls.
    PathDialogWindow& make(
        const QString& caption, double clientWidthTwips, double clientHeightTwips)
    {
        m_closed.reset();
        m_window = std::make_unique<PathDialogWindow>(caption, clientWidthTwips, clientHeightTwips);
        return *m_window;
    }

    // Unloads: hides the window, which ends a modal showing. Nothing when not loaded.
    void unload()
    {
        if (!m_window)
            return;
        m_closed = std::move(m_window);
        m_closed->hide();
    }

    // Shows the loaded window modally; returns when it has closed.
    void showModal()
    {
        if (m_window)
            m_window->exec();
        m_closed.reset();
    }

private:
    std::unique_ptr<PathDialogWindow> m_window;
    std::unique_ptr<PathDialogWindow> m_closed;
};

} // namespace qel
