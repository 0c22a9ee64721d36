// The real operator seam: a message box with one OK button, the informative text under the
// prompt in the box itself.
#include "common/Operator.h"

#include "tests/support/ModalWindowDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <optional>

namespace qel {
namespace {

struct SeenBox {
    QString text;
    QString informativeText;
    QString detailedText;
    QMessageBox::Icon icon;
    QString title;
    int buttons;
    QWidget* parent;
};

// Shows one message and answers its box with OK through the modal-window driver; what the box
// showed, or nothing when no box came up (then the test has failed already).
template <typename Show> std::optional<SeenBox> answerTheBoxOf(Show&& show)
{
    std::optional<SeenBox> seen;
    test::driveModalWindow<QMessageBox>(show, [&](QMessageBox& box) {
        seen = SeenBox {box.text(), box.informativeText(), box.detailedText(), box.icon(),
            box.windowTitle(), int(box.buttons().size()), box.parentWidget()};
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(seen.has_value()) << "the message returned without a box";
    return seen;
}

TEST(MessageBoxOperator, ShowsTheInformativeTextUnderThePromptWithOneOk)
{
    MessageBoxOperator messages;
    const auto seen = answerTheBoxOf([&] {
        messages.message(QStringLiteral("Opening of a video device went wrong."),
            MessageIcon::Exclamation, QStringLiteral("Error"),
            QStringLiteral("no GStreamer element \"v4l2srcx\" is installed"));
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, QStringLiteral("Opening of a video device went wrong."));
    EXPECT_EQ(
        seen->informativeText, QStringLiteral("no GStreamer element \"v4l2srcx\" is installed"));
    EXPECT_TRUE(seen->detailedText.isEmpty()) << "no details button";
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->title, QStringLiteral("Error"));
    EXPECT_EQ(seen->buttons, 1);
}

TEST(MessageBoxOperator, APlainMessageHasNoInformativeText)
{
    MessageBoxOperator messages;
    const auto seen = answerTheBoxOf([&] {
        messages.message(
            QStringLiteral("It is not a 8-bit gray image."), MessageIcon::None, applicationTitle());
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, QStringLiteral("It is not a 8-bit gray image."));
    EXPECT_TRUE(seen->informativeText.isEmpty());
    EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen->title, QStringLiteral("QELSample"));
    EXPECT_EQ(seen->buttons, 1);
}

// The box belongs to the owner window that the operator was handed, unless a modal window is
// open: a dialog's messages stay over the dialog.
TEST(MessageBoxOperator, GoesOverTheOpenModalWindowElseOverTheOwnerWindow)
{
    QWidget owner;
    owner.show();
    MessageBoxOperator messages;
    messages.setOwnerWindow(&owner);
    const auto tell = [&] {
        messages.message(QStringLiteral("prompt"), MessageIcon::None, applicationTitle());
    };
    const auto overOwner = answerTheBoxOf(tell);
    ASSERT_TRUE(overOwner);
    EXPECT_EQ(overOwner->parent, &owner);

    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    const auto overDialog = answerTheBoxOf(tell);
    ASSERT_TRUE(overDialog);
    EXPECT_EQ(overDialog->parent, &dialog);
}

// An operator that only knows plain messages is shown the prompt of one with a reason.
TEST(Operator, WithoutAPlaceForTheReasonShowsThePromptAlone)
{
    struct PlainOperator final : Operator {
        using Operator::message;
        void message(const QString& prompt, MessageIcon, const QString& title) override
        {
            shown.push_back(prompt + u'|' + title);
        }
        QStringList shown;
    } plain;
    Operator& seam = plain;
    seam.message(QStringLiteral("prompt"), MessageIcon::Exclamation, QStringLiteral("Error"),
        QStringLiteral("why"));
    EXPECT_EQ(plain.shown, QStringList {QStringLiteral("prompt|Error")});
}

} // namespace
} // namespace qel
