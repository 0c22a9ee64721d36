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
    virtual void message(const QString& prompt, MessageIcon icon, const QString& title) = 0;
};

// Shows each message as a QMessageBox over a parent window (null: over the active window).
class MessageBoxOperator final : public Operator {
public:
    explicit MessageBoxOperator(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget* parent) { m_parent = parent; }
    void message(const QString& prompt, MessageIcon icon, const QString& title) override;

private:
    QWidget* m_parent;
};

} // namespace qel
