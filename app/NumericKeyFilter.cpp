#include "app/NumericKeyFilter.h"

#include "common/Module1.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include <array>
#include <cstdint>

namespace qel {

namespace {

bool admitted(QChar character)
{
    // The key code is the character's UTF-16 unit read as a signed 16-bit value, so the
    // characters from U+8000 up arrive negative, as double-byte codes did.
    auto code = static_cast<std::int16_t>(character.unicode());
    return FilterNumericKey(code) != 0;
}

// Keys whose event carries a control character but which type nothing: focus moves and
// deletion forwards, which never reach a box as a typed character.
bool typesNoCharacter(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    static constexpr std::array editingCommands {
        QKeySequence::Paste,
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::SelectAll,
    };
    for (const auto command : editingCommands)
        if (key.matches(command))
            return true;
    return false;
}

// The characters of `text` that the filter admits as text to insert (the digits).
QString admittedDigits(const QString& text)
{
    QString kept;
    for (const QChar character : text)
        if (admitted(character) && character != u'\b')
            kept += character;
    return kept;
}

// Returns true when the key press is consumed here.
bool filterKeyPress(QLineEdit& box, const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty() || typesNoCharacter(key))
        return false;
    if (text.size() == 1)
        return !admitted(text.front());
    // One key that types several characters (a compose sequence): each is a typed
    // character of its own, so only the admitted ones go in.
    const QString kept = admittedDigits(text);
    if (kept == text)
        return false;
    if (!kept.isEmpty())
        box.insert(kept);
    return true;
}

bool filterInputMethod(QLineEdit& box, const QInputMethodEvent& input)
{
    const QString commit = input.commitString();
    const QString kept = admittedDigits(commit);
    if (kept == commit)
        return false;
    QInputMethodEvent filtered(input.preeditString(), input.attributes());
    filtered.setCommitString(kept, input.replacementStart(), input.replacementLength());
    QCoreApplication::sendEvent(&box, &filtered);
    return true;
}

} // namespace

NumericKeyFilter::NumericKeyFilter(QObject* parent)
    : QObject(parent)
{
}

void NumericKeyFilter::watch(QLineEdit* box)
{
    box->installEventFilter(this);
}

bool NumericKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKeyPress(*box, *static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod:
        return filterInputMethod(*box, *static_cast<QInputMethodEvent*>(event));
    default:
        return false;
    }
}

} // namespace qel
