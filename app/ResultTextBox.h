#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace qel {

// The multi-line, read-only result box. Its text is exactly the string the system wrote,
// carriage returns included; the widget shows it with the line ends the view understands.
class ResultTextBox final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ResultTextBox(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

private:
    QString m_text;
};

} // namespace qel
