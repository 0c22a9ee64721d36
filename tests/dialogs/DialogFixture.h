#pragma once

// What the file dialog tests share: a recorder for the operator's messages and a small
// machine of three volumes in a temporary tree, the application's folder on the first.
//
//   a/            volume "DATA"        root.bmp
//   a/app/        application folder   one.bmp  two.BMP  notes.txt  .hidden.bmp
//   a/app/sub/                         deep.bmp
//   a/app/data.old/
//   b/            volume               other.bmp
//   gone/         volume whose root is missing: a drive that is not ready

#include "FolderTree.h"

#include "common/Operator.h"
#include "dialogs/FileDialogPlatform.h"

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace qel::test {

struct ShownMessage {
    QString prompt;
    MessageIcon icon;
    QString title;
    bool operator==(const ShownMessage&) const = default;
};

inline void PrintTo(const ShownMessage& message, std::ostream* out)
{
    *out << '{' << message.prompt.toStdString() << " | "
         << (message.icon == MessageIcon::Exclamation ? "exclamation" : "no icon") << " | "
         << message.title.toStdString() << '}';
}

// Answers every message at once, as an operator pressing OK would, and keeps what was shown.
class MessageRecorder final : public Operator {
public:
    void message(const QString& prompt, MessageIcon icon, const QString& title) override
    {
        shown.push_back({prompt, icon, title});
    }
    std::vector<ShownMessage> shown;
};

class FileDialogFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        tree.makeFolder(QStringLiteral("a/app/sub"));
        tree.makeFolder(QStringLiteral("a/app/data.old"));
        tree.makeFolder(QStringLiteral("b"));
        tree.makeFiles({u"a/root.bmp", u"a/app/one.bmp", u"a/app/two.BMP", u"a/app/notes.txt",
            u"a/app/.hidden.bmp", u"a/app/sub/deep.bmp", u"b/other.bmp"});
        // The extension rule searches the whole path for a dot; the tree itself has none.
        ASSERT_FALSE(tree.path().contains(u'.')) << tree.path().toStdString();
    }

    FileDialogPlatform platform() const
    {
        return {[this] { return applicationFolder(); },
            [this] {
                return std::vector<Volume> {
                    tree.volume(QStringLiteral("a"), QStringLiteral("DATA")),
                    tree.volume(QStringLiteral("b")), tree.volume(QStringLiteral("gone"))};
            }};
    }

    QString applicationFolder() const { return tree.path(QStringLiteral("a/app")); }
    QString at(const char16_t* relative) const { return tree.path(QString::fromUtf16(relative)); }

    FolderTree tree;
    MessageRecorder messages;
};

inline const ShownMessage driveNotReady {QStringLiteral("2 : No such file or directory"),
    MessageIcon::None, QStringLiteral("QELSample")};

inline void click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Where a control of a dialog window is drawn, in twips, and the caption of a label or button.
struct ControlPlacement {
    const char* control;
    QWidget* widget;
    QRect twips;
    QString caption;
};

// Each control sits where it was drawn (15 twips a pixel); labels and buttons carry their
// captions, and no button is a default one (Enter must not press it).
inline void expectPlacedAsDrawn(std::initializer_list<ControlPlacement> placements)
{
    for (const ControlPlacement& p : placements) {
        const QRect expected(
            p.twips.x() / 15, p.twips.y() / 15, p.twips.width() / 15, p.twips.height() / 15);
        EXPECT_EQ(p.widget->geometry(), expected) << p.control;
        if (auto* label = qobject_cast<QLabel*>(p.widget)) {
            EXPECT_EQ(label->text(), p.caption) << p.control;
        }
        if (auto* button = qobject_cast<QPushButton*>(p.widget)) {
            EXPECT_EQ(button->text(), p.caption) << p.control;
            EXPECT_FALSE(button->autoDefault() || button->isDefault()) << p.control;
        }
    }
}

// The controls Tab visits, in order, starting at first and going once round the chain.
inline QList<QWidget*> tabOrderFrom(QWidget* first)
{
    QList<QWidget*> order;
    QWidget* widget = first;
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget;
        widget = widget->nextInFocusChain();
    } while (widget != first);
    return order;
}

// Presses Return, Enter and Escape on each target in turn.
inline void pressEnterAndEscapeOn(std::initializer_list<QWidget*> targets)
{
    for (QWidget* target : targets) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
}

} // namespace qel::test
