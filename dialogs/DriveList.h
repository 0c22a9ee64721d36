#pragma once

#include "dialogs/Volumes.h"

#include <QComboBox>

#include <vector>

namespace qel {

// The drive list: a drop-down of the volumes that a VolumeSource gives, read once when the
// list is made. Its value (drive()) is the chosen volume's root path, followed by its label
// in brackets where it has one, so the value always begins with the root path.
//
// driveChanged fires whenever the chosen volume changes, whether the operator chose it (mouse
// or arrow keys) or code set it, and only then. Handlers may set the drive again from inside
// the notification; the nested change notifies in its turn.
//
// It starts on the volume that holds the current working folder.
class DriveList final : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(const VolumeSource& volumes = mountedVolumes, QWidget* parent = nullptr);

    // The value: root path, then "  [label]" when the volume has a label. Empty only when
    // the source gave no volume at all.
    QString drive() const;
    // The chosen volume's root path, ending in "/" (empty as drive()).
    QString rootPath() const;
    // Chooses the volume that holds the path (a folder path, or a value of drive()). Does
    // nothing when no offered volume holds it.
    void setDrive(const QString& path);

    const std::vector<Volume>& volumes() const { return m_volumes; }

Q_SIGNALS:
    void driveChanged(const QString& drive);

private:
    std::vector<Volume> m_volumes;
};

} // namespace qel
