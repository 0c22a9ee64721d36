/*
 * Turns the system's mounts into the volumes offered to the operator and finds which volume holds
 * a given path. mountedVolumes filters the mounts, gives each root a closing separator, drops
 * repeated roots and sorts the rest. volumeHolding works on the list its caller hands in, so it
 * serves a substitute volume source as well.
 */
#include "dialogs/Volumes.h"

#include <QDir>
#include <QStorageInfo>

#include <algorithm>

namespace qel {

namespace {

QString withClosingSeparator(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// Network file systems have no device node but are real volumes to the operator.
bool isNetworkFileSystem(const QByteArray& type)
{
    static constexpr const char* networkTypes[]
        = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs"};
    return std::any_of(std::begin(networkTypes), std::end(networkTypes),
        [&](const char* name) { return type == name; });
}

bool holdsRealFileSystem(const QStorageInfo& storage)
{
    if (!storage.isValid())
        return false;
    // Decided before the type is looked at, so a root on squashfs or on a device outside /dev/ is
    // still offered.
    if (storage.isRoot())
        return true;
    const QByteArray type = storage.fileSystemType();
    // Snap and similar read-only images are loop-mounted squashfs: not the operator's drives.
    if (type == "squashfs")
        return false;
    return storage.device().startsWith("/dev/") || isNetworkFileSystem(type);
}

bool isSameOrAncestor(const QString& root, const QString& path)
{
    if (root == QStringLiteral("/"))
        return true;
    // The separator is put back for the prefix test so that "/mnt/a/" does not claim "/mnt/ab".
    // The bare form is needed because a cleaned path to the root folder itself reads "/mnt/a".
    const QString bare = root.endsWith(u'/') ? root.chopped(1) : root;
    return path == bare || path.startsWith(bare + u'/');
}

} // namespace

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> volumes;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& storage : mounted) {
        if (!holdsRealFileSystem(storage))
            continue;
        const QString root = withClosingSeparator(storage.rootPath());
        // When several mounts share a root, the first one listed stays and supplies the label.
        const bool known = std::any_of(volumes.begin(), volumes.end(),
            [&](const Volume& volume) { return volume.rootPath == root; });
        if (!known)
            volumes.push_back({root, storage.name()});
    }
    // The list is never empty: "/" is added without a label when no mount that passed the filter
    // sits there.
    if (std::none_of(volumes.begin(), volumes.end(),
            [](const Volume& volume) { return volume.rootPath == u"/"; }))
        volumes.push_back({QStringLiteral("/"), QString()});
    std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) {
        const bool aRoot = a.rootPath == u"/";
        const bool bRoot = b.rootPath == u"/";
        if (aRoot != bRoot)
            return aRoot;
        return a.rootPath < b.rootPath;
    });
    return volumes;
}

std::optional<Volume> volumeHolding(const std::vector<Volume>& volumes, const QString& path)
{
    const QString clean = cleanAbsolutePath(path);
    std::optional<Volume> best;
    for (const Volume& volume : volumes) {
        // For "/mnt/usb/x" both "/" (1 character) and "/mnt/usb/" (9) match, and the longer one
        // wins.
        if (isSameOrAncestor(volume.rootPath, clean)
            && (!best || volume.rootPath.size() > best->rootPath.size()))
            best = volume;
    }
    return best;
}

QString cleanAbsolutePath(const QString& path)
{
    // Works on the text alone: symbolic links are not resolved and the path need not exist.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace qel
