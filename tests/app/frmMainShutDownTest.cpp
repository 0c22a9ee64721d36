// Closing the main window: the Unload handler never refuses, and the program ends.

#include "tests/app/frmMainTesting.h"
#include "tests/support/frmMainProbe.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace qel::test {
namespace {

TEST(frmMainShutDown, ClosingWithoutACameraMakesNoCameraCall)
{
    StartedWorkstation station;
    station.log.calls.clear();
    EXPECT_TRUE(station.window->close());
    EXPECT_FALSE(station.window->isVisible());
    EXPECT_TRUE(station.log.callsStartingWith("QelVideo1.").empty());
}

TEST(frmMainShutDown, AFailingCameraCloseDoesNotRefuseTheClose)
{
    StartedWorkstation station;
    test::frmMainProbe(*station.window).blnVideoActive() = true;
    station.log.failing = {"QelVideo1.Close"};
    EXPECT_TRUE(station.window->close());
    EXPECT_FALSE(station.window->isVisible());
}

// The event loop that main() runs returns once the operator closes the window.
TEST(frmMainShutDown, ClosingTheWindowEndsTheEventLoop)
{
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    StartedWorkstation station;
    bool timedOut = false;
    QTimer::singleShot(0, station.window.get(), [&] { station.window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

} // namespace
} // namespace qel::test
