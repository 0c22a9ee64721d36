#pragma once

#include <QString>

class QWidget;

namespace qel {

// The title of every message box that has no title of its own.
inline QString applicationTitle()
{
    return QStringLiteral("QELSample");
}

enum class MessageIcon { None, Exclamation };

// The operator, as far as the commands talk to them: modal message boxes with one OK button.
// Real by default; tests stand in a recorder that answers at once.
class Operator {
public:
    virtual ~Operator() = default;
    // Shows the prompt with its icon and title; returns when the operator has closed the box.
    virtual void message(const QString& prompt, MessageIcon icon, const QString& title) = 0;
    // The same, with an informative text (the why behind a failure) under the prompt, in the
    // box itself rather than behind a details button; an empty one adds nothing. An operator
    // who has no place for it is shown the prompt alone.
    virtual void message(const QString& prompt, MessageIcon icon, const QString& title,
        const QString& /*informativeText*/)
    {
        message(prompt, icon, title);
    }
    // The window the messages belong to when no modal window is open (the main window hands
    // itself over once it exists); null: none. An operator without windows ignores it.
    virtual void setOwnerWindow(QWidget* /*owner*/) { }
};

// An operator who is shown nothing: every message returns at once. It stands where no one is
// there to see a message, so that no caller has to ask whether someone is.
class SilentOperator final : public Operator {
public:
    using Operator::message;
    void message(const QString&, MessageIcon, const QString&) override { }
};

// Shows each message as a QMessageBox over the modal window that is open (a dialog's own
// messages stay over the dialog), else over the owner window, else over the active window.
class MessageBoxOperator final : public Operator {
public:
    explicit MessageBoxOperator(QWidget* owner = nullptr)
        : m_owner(owner)
    {
    }
    void setOwnerWindow(QWidget* owner) override { m_owner = owner; }
    void message(const QString& prompt, MessageIcon icon, const QString& title) override;
    void message(const QString& prompt, MessageIcon icon, const QString& title,
        const QString& informativeText) override;

private:
    QWidget* m_owner;
};

} // namespace qel
