#pragma once

#include "dialogs/PlatformError.h"

#include <QListWidget>

namespace qel {

// The file list: the files of its path whose names match its pattern, sorted by name (case
// ignored), hidden files left out, at most one selected.
//
// The pattern is one or more wildcard patterns ("*", "?") separated by ";", matched without
// regard to case; "*.*" stands for every file, as on the platforms these lists come from.
// Changing the path or the pattern refills the list with nothing selected.
//
// fileClicked fires when the operator selects a file, by mouse or keyboard, and on every click
// on the file already selected (not when a refill clears the selection).
//
// The path is kept as given (made absolute and cleaned), with its closing "/" when it had one,
// so it matches the folder list's path exactly. It starts at the current working folder with
// the pattern "*.*".
class FileList final : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;

    QString path() const { return m_path; }
    // Lists the folder. When it cannot be listed, returns false, fills error (when given) and
    // leaves path and entries as they were.
    bool setPath(const QString& path, PlatformError* error = nullptr);

    QString pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);

    bool hasSelection() const;
    // The selected file's bare name (no folder); empty when nothing is selected.
    QString fileName() const;
    // Selects the file of that bare name, as a click on it would (fires fileClicked). Returns
    // false, selecting nothing, when the list does not show it.
    bool selectFile(const QString& name);
    // The names shown, in order.
    QStringList fileNames() const;

Q_SIGNALS:
    void fileClicked(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fill();

    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    bool m_filling = false;
    bool m_notifiedSincePress = false;
};

} // namespace qel
