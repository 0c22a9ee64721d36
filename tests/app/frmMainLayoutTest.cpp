// The layout rule: the display and the result box follow the window's size.

#include "tests/app/frmMainTesting.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace qel::test {
namespace {

// Where the display and the result box go for a window of a given client size, worked out by
// hand once rather than by the rule's steps: of the outer width (client + 120 twips) the
// display gets all but 3600 + 200 twips, 245 pixels less than the client width once rounded;
// of the outer height (client + 405) all but 60 + 1815 + 500 twips, 131 pixels less; and the
// result box starts 110 twips, 7 pixels, below the display's bottom.
struct Laid {
    QSize display;
    QRect result;
};

Laid laidOutFor(QSize client)
{
    const int width = client.width() - 245;
    const int height = client.height() - 131;
    return {QSize(width, height), QRect(240, height + 7, width, 121)};
}

void expectLaidOut(const frmMainControls& ui, const Laid& expected)
{
    EXPECT_EQ(ui.QelDisplayEx1->geometry(), QRect(QPoint(240, 4), expected.display))
        << "the display stays at 3600, 60 twips";
    EXPECT_EQ(ui.txtResult->geometry(), expected.result);
}

TEST(frmMainLayout, TheWorkedExampleAtTheCreatedSize)
{
    // The window as created: 11595 x 9465 twips of client area, 11715 x 9870 outer; the
    // display 7915 x 7495 twips, the result box 7915 wide at top 7605, in whole pixels.
    StartedWorkstation station;
    ASSERT_EQ(station.window->size(), QSize(773, 631));
    expectLaidOut(station.ui(), {QSize(528, 500), QRect(240, 507, 528, 121)});
}

struct ResizeCase {
    QSize client;
    QSize display;
    int resultTop;
};

TEST(frmMainLayout, FollowsEveryResize)
{
    StartedWorkstation station;
    for (const ResizeCase& row : {ResizeCase {QSize(1000, 800), QSize(755, 669), 676},
             ResizeCase {QSize(640, 480), QSize(395, 349), 356},
             ResizeCase {QSize(1919, 1079), QSize(1674, 948), 955},
             ResizeCase {QSize(773, 631), QSize(528, 500), 507}}) {
        SCOPED_TRACE(
            std::to_string(row.client.width()) + "x" + std::to_string(row.client.height()));
        station.window->resize(row.client);
        QCoreApplication::processEvents();
        ASSERT_EQ(station.window->size(), row.client);
        expectLaidOut(
            station.ui(), {row.display, QRect(240, row.resultTop, row.display.width(), 121)});
    }
}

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
    expectLaidOut(station.ui(), laidOutFor(station.window->size()));
    station.window->showNormal();
    QCoreApplication::processEvents();
    expectLaidOut(station.ui(), laidOutFor(station.window->size()));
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
    expectLaidOut(station.ui(), laidOutFor(station.window->size()));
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
} // namespace qel::test
