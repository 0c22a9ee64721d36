/*
 * Fills a combo box once, at construction, with an entry per volume: the text is the list's value,
 * the item data the bare root path. Setting a drive tries the text first, then the volume that
 * holds the path.
 */
#include "dialogs/DriveList.h"

#include <QDir>

namespace qel {

namespace {

QString valueOf(const Volume& volume)
{
    if (volume.label.isEmpty())
        return volume.rootPath;
    // Root path "/media/usb/" with label "DATA" gives "/media/usb/  [DATA]".
    return volume.rootPath + QStringLiteral("  [") + volume.label + u']';
}

} // namespace

DriveList::DriveList(const VolumeSource& volumes, QWidget* parent)
    : QComboBox(parent)
    , m_volumes(volumes ? volumes() : std::vector<Volume> {})
{
    setAccessibleName(QStringLiteral("Drive"));
    setEditable(false);
    for (const Volume& volume : m_volumes)
        addItem(valueOf(volume), volume.rootPath);
    // Set before the connection below, so choosing the starting volume emits no driveChanged.
    setDrive(QDir::currentPath());
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Q_EMIT driveChanged(drive());
    });
}

QString DriveList::drive() const
{
    return currentText();
}

QString DriveList::rootPath() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString& path)
{
    // A value of drive() carries the label after the root path, so it is matched whole.
    const int value = findText(path);
    if (value >= 0) {
        setCurrentIndex(value);
        return;
    }
    const std::optional<Volume> holder = volumeHolding(m_volumes, path);
    if (!holder)
        return;
    setCurrentIndex(findData(holder->rootPath));
}

} // namespace qel
