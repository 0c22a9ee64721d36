// Every caption of every window is shown whole: measured with the control's own font and the
// room its style leaves, against the control's designed size.
#include "tests/app/frmMainTesting.h"
#include "tests/support/ModalWindowDriver.h"

#include "common/FrameBox.h"
#include "dialogs/PathDialogWindow.h"
#include "dialogs/frmFileLoad.h"
#include "dialogs/frmFileSave.h"
#include "dialogs/frmSelectVideoConfFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// One caption against the room for it, in pixels.
struct Measured {
    std::string control;
    QString caption;
    QSize needed;
    QSize room;
};

std::string describe(const Measured& measured)
{
    return measured.control + " \"" + measured.caption.toStdString() + "\" needs "
        + std::to_string(measured.needed.width()) + " x " + std::to_string(measured.needed.height())
        + ", has " + std::to_string(measured.room.width()) + " x "
        + std::to_string(measured.room.height());
}

QSize lineOf(const QWidget& control, const QString& text)
{
    const QFontMetrics metrics = control.fontMetrics();
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// The room a button's style leaves its caption: inside the frame of a push button, beside the
// indicator of a check box or an option button.
QSize roomOfButton(const QAbstractButton& button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (auto* push = qobject_cast<const QPushButton*>(&button); push && push->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    return button.style()->subElementRect(contents, &option, &button).size();
}

Measured measureLabel(const QLabel& label, const std::string& name)
{
    const QRect room = label.contentsRect().adjusted(
        label.margin(), label.margin(), -label.margin(), -label.margin());
    if (!label.wordWrap())
        return {name, label.text(), lineOf(label, label.text()), room.size()};
    // Wrapped at the label's width; a word wider than the label would stick out.
    const QRect wrapped = label.fontMetrics().boundingRect(
        QRect(QPoint(), QSize(room.width(), 10000)), Qt::TextWordWrap, label.text());
    return {name, label.text(), wrapped.size(), room.size()};
}

// Every caption in a window: buttons of every kind, labels and frames' titles.
std::vector<Measured> captionsOf(const QWidget& window)
{
    std::vector<Measured> found;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const std::string name = control->objectName().isEmpty()
            ? control->metaObject()->className()
            : control->objectName().toStdString();
        if (const auto* push = qobject_cast<const QPushButton*>(control)) {
            found.push_back({name, push->text(), lineOf(*push, push->text()),
                roomOfButton(*push, QStyle::SE_PushButtonContents)});
        } else if (const auto* check = qobject_cast<const QCheckBox*>(control)) {
            found.push_back({name, check->text(), lineOf(*check, check->text()),
                roomOfButton(*check, QStyle::SE_CheckBoxContents)});
        } else if (const auto* option = qobject_cast<const QRadioButton*>(control)) {
            if (!option->text().isEmpty())
                found.push_back({name, option->text(), lineOf(*option, option->text()),
                    roomOfButton(*option, QStyle::SE_RadioButtonContents)});
        } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
            if (!label->text().isEmpty())
                found.push_back(measureLabel(*label, name));
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
            // Every frame draws its caption where FrameBox puts it, inside the frame.
            const auto* drawn = qobject_cast<const FrameBox*>(frame);
            const QRect caption = drawn ? drawn->captionRect().intersected(frame->rect()) : QRect();
            found.push_back({name, frame->title(), lineOf(*frame, frame->title()), caption.size()});
        }
    }
    return found;
}

struct WindowCase {
    const char* name;
    // Opens the window, hands it to the check and closes it again.
    std::function<void(const std::function<void(QWidget&)>&)> withWindow;
    std::size_t captions; // how many the window has
};

void PrintTo(const WindowCase& row, std::ostream* out)
{
    *out << row.name;
}

class CaptionsOfTheWindow : public ::testing::TestWithParam<WindowCase> { };

TEST_P(CaptionsOfTheWindow, AreShownWhole)
{
    bool checked = false;
    GetParam().withWindow([&](QWidget& window) {
        checked = true;
        window.ensurePolished();
        const std::vector<Measured> captions = captionsOf(window);
        EXPECT_EQ(captions.size(), GetParam().captions);
        for (const Measured& caption : captions) {
            EXPECT_LE(caption.needed.width(), caption.room.width()) << describe(caption);
            EXPECT_LE(caption.needed.height(), caption.room.height()) << describe(caption);
        }
    });
    EXPECT_TRUE(checked) << "the window never came up";
}

template <typename Dialog> void withFileDialog(const std::function<void(QWidget&)>& check)
{
    CallLog log;
    RecordingOperator messages(log);
    Dialog dialog(messages);
    dialog.controls(); // loads the window
    ASSERT_NE(dialog.window(), nullptr);
    dialog.window()->show();
    check(*dialog.window());
    dialog.cmdCancel_Click();
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, CaptionsOfTheWindow,
    ::testing::Values(
        // 7 buttons, 5 labels, the check box and 3 frames; the option buttons have none.
        WindowCase {"frmMain",
            [](const std::function<void(QWidget&)>& check) {
                StartedWorkstation station;
                check(*station.window);
            },
            16},
        WindowCase {"frmSelectVideoConfFile",
            [](const std::function<void(QWidget&)>& check) {
                SilentOperator messages;
                frmSelectVideoConfFile dialog(messages);
                ModalWindowDriver<> driver([&](QWidget& window) {
                    check(window);
                    window.close();
                });
                dialog.showModal();
            },
            4},
        WindowCase {"frmFileLoad", withFileDialog<frmFileLoad>, 5},
        WindowCase {"frmFileSave", withFileDialog<frmFileSave>, 5}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
