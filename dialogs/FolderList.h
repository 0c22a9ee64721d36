#pragma once

#include "dialogs/PlatformError.h"
#include "dialogs/Volumes.h"

#include <QTreeWidget>

#include <vector>

namespace qel {

// The folder list: the folder tree around its path, as such lists show it. The ancestors of
// the path from the root of the volume that holds it down to the path itself, each one level
// deeper, then the path's own subfolders one level deeper still (hidden folders left out,
// sorted by name). The path is the open folder; highlighting an entry does not change it.
//
// Opening an entry (double-click, or Enter on the highlighted entry) makes it the path.
// pathChanged fires whenever the path changes, whether by opening or by setPath, and only
// then. A folder that cannot be opened leaves the path as it was and fires openFailed
// instead.
//
// Paths are absolute and "/"-separated; a volume's root folder keeps its closing "/", every
// other folder has none, so "join with a separator unless the folder ends in one" holds.
// It starts at the current working folder.
class FolderList final : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderList(const VolumeSource& volumes = mountedVolumes, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // Opens the folder. When it cannot be listed, returns false, fills error (when given) with
    // errno and its text and leaves path, entries and highlight as they were; no notification.
    // Setting the path it already has re-reads its entries without notifying.
    bool setPath(const QString& path, PlatformError* error = nullptr);

    // The folder of the highlighted entry (the path itself when nothing else is highlighted).
    QString highlightedPath() const;

Q_SIGNALS:
    void pathChanged(const QString& path);
    void openFailed(const qel::PlatformError& error);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void drawBranches(
        QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    QString normalised(const QString& path) const;
    void fill();
    void open(QTreeWidgetItem* item);

    std::vector<Volume> m_volumes;
    QString m_path;
};

} // namespace qel
