// The ways the operator opens the size window, and what it keeps between openings.
#include "tests/size_window/SizeWindowTesting.h"

#include <QLineEdit>
#include <QTest>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

TEST(SizeWindowOpening, NotMadeUntilAskedFor)
{
    RealWorkstation station;
    station.window->cmdExecute_Click();
    // The accessor itself must not create the window, or this check would never see null.
    EXPECT_EQ(station.sizeWindow(), nullptr);
}

TEST(SizeWindowOpening, CtrlDInTheMainWindowOpensIt)
{
    RealWorkstation station;
    QApplication::setActiveWindow(station.window.get());
    // Qt delivers shortcuts only in the active window, and activation arrives through the event
    // loop, so the test waits for it before sending the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.window.get()));
    station.window->ui.txtBinLevel->setFocus();
    // The key goes to the focused text box, which covers an operator who presses it in the middle
    // of typing a value.
    QTest::keyClick(station.window->ui.txtBinLevel, Qt::Key_D, Qt::ControlModifier);
    ASSERT_NE(station.sizeWindow(), nullptr);
    EXPECT_TRUE(station.sizeWindow()->isVisible());
    // It is a top-level window and, as checked below, not modal, so the main window stays usable
    // beside it.
    EXPECT_TRUE(station.sizeWindow()->isWindow());
    EXPECT_EQ(station.sizeWindow()->windowTitle(), u"Size Distribution"_s);
    EXPECT_FALSE(station.sizeWindow()->isModal());
    // The key reached the shortcut, not the box.
    EXPECT_EQ(station.window->ui.txtBinLevel->text(), u"128"_s);
}

TEST(SizeWindowOpening, TheDisplaysMenuOpensIt)
{
    RealWorkstation station;
    // The caption must match the menu text exactly, including the single ellipsis character;
    // otherwise the helper returns false.
    ASSERT_TRUE(chooseFromContextMenu(station.display(), u"Size distribution…"_s));
    ASSERT_NE(station.sizeWindow(), nullptr);
    EXPECT_TRUE(station.sizeWindow()->isVisible());
}

TEST(SizeWindowOpening, TheResultBoxsMenuOpensItAndKeepsItsOwnEntries)
{
    RealWorkstation station;
    // A scroll area gets its mouse and context menu events through its viewport, so the request is
    // sent there and not to the box itself.
    QWidget& viewport = *station.window->ui.txtResult->viewport();
    const QPoint at(viewport.width() / 2, viewport.height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport.mapToGlobal(at));
    QApplication::sendEvent(&viewport, &event);
    // The menu has to be open when sendEvent returns, which a menu running its own blocking loop
    // would not allow.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The texts are copied out before the menu is closed, since closing may destroy the menu and
    // its actions.
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.push_back(action->text());
    menu->close();
    EXPECT_TRUE(texts.contains(u"Size distribution…"_s)) << texts.join(u'|').toStdString();
    // A substring is enough here, because Qt's standard entries carry mnemonic marks and shortcut
    // text around the word.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.contains(u"Copy"_s);
    })) << texts.join(u'|').toStdString();

    ASSERT_TRUE(chooseFromContextMenu(viewport, u"Size distribution…"_s));
    ASSERT_NE(station.sizeWindow(), nullptr);
    EXPECT_TRUE(station.sizeWindow()->isVisible());
}

TEST(SizeWindowOpening, KeepsItsGeometryForTheSession)
{
    RealWorkstation station;
    station.window->sizeWindow().open();
    // This reference is used after close(), so closing may only hide the window and must not
    // delete it.
    SizeWindow& window = *station.sizeWindow();
    window.resize(700, 520);
    window.move(40, 30);
    // The geometry is read back after the resize and move, so the comparison uses what the window
    // system granted instead of assuming 700 by 520.
    const QRect before = window.geometry();
    window.close();
    EXPECT_FALSE(window.isVisible());
    station.window->sizeWindow().open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(station.sizeWindow(), &window); // the same window, not a new one
}

} // namespace
} // namespace qel::test
