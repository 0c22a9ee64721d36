// The layout rule: the display and the result box follow the window's size.

#include "tests/app/frmMainTesting.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace qel::testing {
namespace {

// The outer size the rule works on: the client area plus the classic 120 x 405 twip frame.
struct OuterTwips {
    double width, height;
};

OuterTwips outerOf(const QWidget& window)
{
    return {window.width() * 15.0 + 120.0, window.height() * 15.0 + 405.0};
}

void expectLaidOutFor(const frmMainControls& ui, OuterTwips outer)
{
    const QRect display = ui.QelDisplayEx1->geometry();
    EXPECT_EQ(display.topLeft(), QPoint(240, 4)); // 3600, 60 twips, never moved
    EXPECT_EQ(display.width(), pixelsOfTwips(std::max(outer.width - 3600 - 200, 0.0)));
    EXPECT_EQ(display.height(), pixelsOfTwips(std::max(outer.height - 60 - 1815 - 500, 0.0)));
    const QRect result = ui.txtResult->geometry();
    EXPECT_EQ(result.left(), 240);
    EXPECT_EQ(result.height(), 121); // 1815 twips, never changed
    EXPECT_EQ(result.width(), display.width());
    EXPECT_EQ(result.top(), pixelsOfTwips(display.height() * 15.0 + 60 + 50));
}

TEST(frmMainLayout, TheWorkedExampleAtTheCreatedSize)
{
    // The window as created: 11595 x 9465 twips of client area, 11715 x 9870 outer.
    StartedWorkstation station;
    const frmMainControls& ui = station.ui();
    ASSERT_EQ(station.window->size(), QSize(773, 631));

    EXPECT_EQ(ui.QelDisplayEx1->size(), QSize(pixelsOfTwips(7915), pixelsOfTwips(7495)));
    EXPECT_EQ(ui.txtResult->geometry(),
        QRect(pixelsOfTwips(3600), pixelsOfTwips(7605), pixelsOfTwips(7915), pixelsOfTwips(1815)));
}

TEST(frmMainLayout, FollowsEveryResize)
{
    StartedWorkstation station;
    for (const QSize size :
        {QSize(1000, 800), QSize(640, 480), QSize(1919, 1079), QSize(773, 631)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        station.window->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(station.window->size(), size);
        expectLaidOutFor(station.ui(), outerOf(*station.window));
    }
}

// Where the display does not take the size it is given, the result box follows what it took.
TEST(frmMainLayout, TheResultBoxFollowsTheDisplayAsReadBack)
{
    StartedWorkstation station;
    station.ui().QelDisplayEx1->setMaximumSize(300, 200);
    station.window->resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(station.ui().QelDisplayEx1->size(), QSize(300, 200));
    EXPECT_EQ(station.ui().txtResult->geometry(), QRect(240, 207, 300, 121));
}

TEST(frmMainLayout, AMaximisedWindowIsLaidOutForItsNewSize)
{
    StartedWorkstation station;
    station.window->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.window->isMaximized(); }));
    QCoreApplication::processEvents();
    expectLaidOutFor(station.ui(), outerOf(*station.window));
    station.window->showNormal();
    QCoreApplication::processEvents();
    expectLaidOutFor(station.ui(), outerOf(*station.window));
}

TEST(frmMainLayout, AMinimisedWindowChangesNoControl)
{
    StartedWorkstation station;
    std::map<QWidget*, QRect> before;
    for (QWidget* child : station.window->findChildren<QWidget*>())
        before[child] = child->geometry();

    station.window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.window->isMinimized(); }));
    station.window->resize(300, 200); // as a window system may report for an icon
    QCoreApplication::processEvents();
    station.window->Form_Resize();

    for (QWidget* child : station.window->findChildren<QWidget*>())
        EXPECT_EQ(child->geometry(), before[child]) << child->metaObject()->className();

    // Restoring runs the rule again.
    station.window->showNormal();
    QCoreApplication::processEvents();
    expectLaidOutFor(station.ui(), outerOf(*station.window));
}

TEST(frmMainLayout, ATinyWindowClampsTheSizesAtZero)
{
    StartedWorkstation station;
    for (const QSize size : {QSize(1, 1), QSize(100, 50), QSize(245, 131)}) {
        station.window->resize(size);
        QCoreApplication::processEvents();
        const frmMainControls& ui = station.ui();
        EXPECT_EQ(ui.QelDisplayEx1->size(), QSize(0, 0));
        EXPECT_EQ(ui.txtResult->geometry(), QRect(240, 7, 0, 121)); // 0 + 60 + 50 twips
    }
    // and grows back.
    station.window->resize(773, 631);
    QCoreApplication::processEvents();
    EXPECT_EQ(station.ui().QelDisplayEx1->size(), QSize(528, 500));
}

} // namespace
} // namespace qel::testing
