// The four numeric boxes let only digits and backspace be typed, while pasted text goes in
// as it is; Enter and Escape trigger no command anywhere on the window.

#include "tests/app/frmMainTesting.h"

#include "common/Module1.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace qel::test {
namespace {

struct NumericBox {
    const char* name;
    QLineEdit* frmMainControls::*box;
};

void PrintTo(const NumericBox& box, std::ostream* out)
{
    *out << box.name;
}

class frmMainNumericBox : public ::testing::TestWithParam<NumericBox> {
protected:
    QLineEdit& box() { return *(station.ui().*GetParam().box); }

    // A key as the window system delivers it, with the text it carries.
    void type(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, &box(), key, text, modifiers);
    }

    StartedWorkstation station;
};

TEST_P(frmMainNumericBox, TakesTheDigitsAndBackspace)
{
    box().clear();
    QTest::keyClicks(&box(), QStringLiteral("0123456789"));
    EXPECT_EQ(box().text(), QStringLiteral("0123456789"));
    QTest::keyClick(&box(), Qt::Key_Backspace);
    QTest::keyClick(&box(), Qt::Key_Backspace);
    EXPECT_EQ(box().text(), QStringLiteral("01234567"));
}

TEST_P(frmMainNumericBox, DiscardsEveryOtherTypedCharacter)
{
    // Either side of the digits, the signs and separators a number might want, letters,
    // a character beyond Latin-1, and codes that are negative as signed 16-bit values.
    const std::vector<char16_t> discarded {u'/', u':', u'-', u'+', u'.', u',', u' ', u'a', u'e',
        u'Z', u'\u00e9', u'\u4e00', u'\uac00', u'\u8000', u'\uffff'};
    box().setText(QStringLiteral("12"));
    for (const char16_t code : discarded) {
        type(Qt::Key_unknown, QString(QChar(code)));
        EXPECT_EQ(box().text(), QStringLiteral("12")) << int(code);
    }
    QTest::keyClicks(&box(), QStringLiteral("3x4 5"));
    EXPECT_EQ(box().text(), QStringLiteral("12345"));
}

TEST_P(frmMainNumericBox, DiscardsEnterEscapeAndControlCharacters)
{
    QSignalSpy returnPressed(&box(), &QLineEdit::returnPressed);
    box().setText(QStringLiteral("123"));
    box().setCursorPosition(1);
    QTest::keyClick(&box(), Qt::Key_Return);
    QTest::keyClick(&box(), Qt::Key_Enter);
    QTest::keyClick(&box(), Qt::Key_Escape);
    // Ctrl+K would delete to the end of the line, and Ctrl+U the whole line, if they got in.
    type(Qt::Key_K, QStringLiteral("\x0b"), Qt::ControlModifier);
    type(Qt::Key_U, QStringLiteral("\x15"), Qt::ControlModifier);
    type(Qt::Key_K, QStringLiteral("k"), Qt::ControlModifier);
    EXPECT_EQ(box().text(), QStringLiteral("123"));
    EXPECT_EQ(returnPressed.count(), 0);
}

TEST_P(frmMainNumericBox, KeepsTheKeysThatTypeNoCharacter)
{
    box().setText(QStringLiteral("123"));
    QTest::keyClick(&box(), Qt::Key_Home);
    type(Qt::Key_Delete, QStringLiteral("\x7f")); // as X11 delivers it
    QTest::keyClick(&box(), Qt::Key_End);
    QTest::keyClick(&box(), Qt::Key_Left);
    QTest::keyClick(&box(), Qt::Key_Backspace);
    EXPECT_EQ(box().text(), QStringLiteral("3"));
}

TEST_P(frmMainNumericBox, FiltersEachCharacterOfAKeyThatTypesSeveral)
{
    box().setText(QStringLiteral("1"));
    type(Qt::Key_unknown, QStringLiteral("2a3"));
    EXPECT_EQ(box().text(), QStringLiteral("123"));

    // Control characters among them go nowhere: not the backspace, which the filter admits as
    // a key of its own but which inserts nothing, nor a tab, a carriage return or an escape.
    type(Qt::Key_unknown, QStringLiteral("\b4\t\r5\x1b\b"));
    EXPECT_EQ(box().text(), QStringLiteral("12345"));
    box().setText(QStringLiteral("123"));

    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("4\uac005-"));
    QCoreApplication::sendEvent(&box(), &composed);
    EXPECT_EQ(box().text(), QStringLiteral("12345"));
}

TEST_P(frmMainNumericBox, LetsPastedTextInUnfiltered)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("-7.5 abc"));
    box().clear();
    QTest::keyClick(&box(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box().text(), QStringLiteral("-7.5 abc"));
    box().clear();
    QTest::keyClick(&box(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(box().text(), QStringLiteral("-7.5 abc"));
    box().clear();
    box().paste(); // as the context menu does
    EXPECT_EQ(box().text(), QStringLiteral("-7.5 abc"));
    EXPECT_EQ(numberOfText(box().text()), -8);
}

TEST_P(frmMainNumericBox, SurvivesAPastedMegabyte)
{
    QString megabyte;
    megabyte.reserve(1 << 20);
    while (megabyte.size() < (1 << 20))
        megabyte += QStringLiteral("9876543210 -x.");
    QGuiApplication::clipboard()->setText(megabyte);
    box().clear();
    QTest::keyClick(&box(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(box().text().isEmpty());
    EXPECT_TRUE(megabyte.startsWith(box().text()));
    EXPECT_EQ(numberOfText(box().text()), 0); // a number far outside 32 bits
    QTest::keyClick(&box(), Qt::Key_End);
    QTest::keyClick(&box(), Qt::Key_Backspace);
    QTest::keyClick(&box(), Qt::Key_A);
    EXPECT_TRUE(megabyte.startsWith(box().text()));
}

TEST_P(frmMainNumericBox, TabStillMovesTheFocus)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.window.get()));
    box().setFocus();
    ASSERT_TRUE(box().hasFocus());
    QTest::keyClick(&box(), Qt::Key_Tab);
    EXPECT_FALSE(box().hasFocus());
}

INSTANTIATE_TEST_SUITE_P(EachOfTheFour, frmMainNumericBox,
    ::testing::Values(NumericBox {"txtBinLevel", &frmMainControls::txtBinLevel},
        NumericBox {"txtDivideNum", &frmMainControls::txtDivideNum},
        NumericBox {"txtMaxSize", &frmMainControls::txtMaxSize},
        NumericBox {"txtMinSize", &frmMainControls::txtMinSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(frmMainKeys, EnterAndEscapeTriggerNoCommand)
{
    StartedWorkstation station;
    const frmMainControls& ui = station.ui();
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : station.window->findChildren<QPushButton*>())
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    ASSERT_EQ(clicks.size(), 7u);

    const std::vector<QWidget*> targets {station.window.get(), ui.txtBinLevel, ui.txtDivideNum,
        ui.txtMaxSize, ui.txtMinSize, ui.cboColor, ui.chkWndTouch, ui.txtResult, ui.optArrange[0]};
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.window.get()));
    station.log.calls.clear();
    for (QWidget* target : targets) {
        target->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    for (const auto& spy : clicks)
        EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(station.log.calls.empty()) << station.log.calls.front();
    EXPECT_TRUE(station.window->isVisible());
}

} // namespace
} // namespace qel::test
