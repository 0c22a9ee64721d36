#pragma once

// Plays the operator of a real modal window, in the manner of Qt's own autotests: a timer polls
// QApplication::activeModalWidget() and, once a window of the expected class is up, runs the
// test's action on it from inside that window's own event loop.
//
// A driver is armed before the code that shows the window runs and checked when it ends, so a
// window that never shows fails the test instead of leaving the action's checks unrun. The
// driver adds one failure, at the line that armed it, when
// - no window of the expected class comes up within the timeout while a modal loop runs (the
//   modal window that is up instead, if any, is closed, so the test cannot hang);
// - the driver ends before its action ran (the window was never shown);
// - the action does not finish within the timeout, which means a window it opened waits for an
//   answer nobody gives (that window is closed);
// - the action leaves its window open (the window is then closed).
// A window that was already the active modal window when the driver was armed is never the one
// it drives: a driver armed inside another driver's action waits for the next window up.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <utility>

namespace qel::test {

// Long enough for a loaded machine, short enough that a broken test ends.
inline constexpr std::chrono::milliseconds modalWindowTimeout {10000};

namespace detail {

// Ends a modal window's event loop, whatever its class.
inline void closeModalWindow(QWidget* window)
{
    QPointer<QWidget> guard(window);
    guard->close();
    if (guard && guard->isVisible())
        guard->hide();
}

} // namespace detail

template <class Window = QWidget> class ModalWindowDriver {
public:
    using Action = std::function<void(Window&)>;

    explicit ModalWindowDriver(Action action,
        std::chrono::milliseconds timeout = modalWindowTimeout,
        std::source_location armedAt = std::source_location::current())
        : m_action(std::move(action))
        , m_timeout(timeout)
        , m_deadline(timeout)
        , m_armedAt(armedAt)
        , m_alreadyUp(QApplication::activeModalWidget())
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }

    ~ModalWindowDriver()
    {
        m_poll.stop();
        if (!m_ran && !m_failed)
            report(std::string("no ") + className() + " was shown: the actions on it did not run");
    }

    ModalWindowDriver(const ModalWindowDriver&) = delete;
    ModalWindowDriver& operator=(const ModalWindowDriver&) = delete;

    bool ran() const { return m_ran; }

private:
    static const char* className() { return Window::staticMetaObject.className(); }

    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        const bool candidate = modal && modal != m_alreadyUp && modal->isVisible();
        Window* window = candidate ? qobject_cast<Window*>(modal) : nullptr;
        if (!window) {
            if (m_deadline.hasExpired()) {
                m_poll.stop();
                report(std::string("no ") + className() + " came up within "
                    + std::to_string(m_timeout.count()) + " ms"
                    + (candidate ? std::string(" (closed the ") + modal->metaObject()->className()
                                + " that was up instead)"
                                 : std::string()));
                if (candidate)
                    detail::closeModalWindow(modal);
            }
            return;
        }
        m_poll.stop();
        m_ran = true;
        runActionOn(*window);
    }

    void runActionOn(Window& window)
    {
        QPointer<QWidget> driven(&window);
        QTimer hangGuard;
        hangGuard.setInterval(int(m_timeout.count()));
        QObject::connect(&hangGuard, &QTimer::timeout, [this, driven] {
            QWidget* waiting = QApplication::activeModalWidget();
            if (!waiting || waiting == driven)
                return;
            report(std::string("the actions did not finish: closed the ")
                + waiting->metaObject()->className() + " they left waiting");
            detail::closeModalWindow(waiting);
        });
        hangGuard.start();
        m_action(window);
        hangGuard.stop();
        if (driven && driven->isVisible()) {
            report(std::string("the actions left the ") + className() + " open; closed it");
            detail::closeModalWindow(driven);
        }
    }

    void report(const std::string& text)
    {
        m_failed = true;
        ADD_FAILURE_AT(m_armedAt.file_name(), int(m_armedAt.line()))
            << "modal window driver: " << text;
    }

    Action m_action;
    std::chrono::milliseconds m_timeout;
    QDeadlineTimer m_deadline;
    std::source_location m_armedAt;
    QPointer<QWidget> m_alreadyUp;
    QTimer m_poll;
    bool m_ran = false;
    bool m_failed = false;
};

// Runs `opensTheWindow`, which must show a Window modally, with `action` played on that
// window; the failures are those of ModalWindowDriver.
template <class Window = QWidget>
void driveModalWindow(const std::function<void()>& opensTheWindow,
    typename ModalWindowDriver<Window>::Action action,
    std::chrono::milliseconds timeout = modalWindowTimeout,
    std::source_location armedAt = std::source_location::current())
{
    const ModalWindowDriver<Window> driver(std::move(action), timeout, armedAt);
    opensTheWindow();
}

// Whether any top-level window is still shown: after a test, none should be.
inline bool anyWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(
        windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); });
}

} // namespace qel::test
