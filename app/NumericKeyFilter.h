#pragma once

#include <QObject>

class QLineEdit;

namespace qel {

// The KeyPress handler of the numeric boxes: every character typed into a watched box goes
// through FilterNumericKey, and a character it discards never reaches the box. Only typed
// characters are filtered: text that arrives by paste (the context menu, Ctrl+V, Shift+Insert)
// or is set by the program is left as it is, and so are the editing and navigation keys that
// type no character (arrows, Home, End, Delete, Tab). The clipboard and undo shortcuts count
// as editing commands, not as the control characters their keys may carry.
//
// Characters committed by an input method are filtered one by one in the same way.
class NumericKeyFilter final : public QObject {
    Q_OBJECT
public:
    explicit NumericKeyFilter(QObject* parent = nullptr);

    // Starts filtering the box. The filter does not own it; watching ends when it is destroyed.
    void watch(QLineEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qel
