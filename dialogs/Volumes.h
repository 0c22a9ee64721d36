#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qel {

// A volume as the drive list offers it: where it is mounted and how the operator knows it.
struct Volume {
    QString rootPath; // absolute, "/"-separated, always ending in "/"
    QString label; // the file system's label; may be empty
};

// Gives the volumes to offer, the root volume first. The drive and folder lists take one so
// that tests can offer volumes of their own (a "drive that is not ready" is a volume whose
// root folder cannot be listed).
using VolumeSource = std::function<std::vector<Volume>()>;

// The mounted volumes that hold real file systems (block devices and network shares; no
// proc, sys, cgroup or other pseudo file systems), the root volume first, then by root path.
std::vector<Volume> mountedVolumes();

// The volume whose root folder holds the path: the one with the longest root path that is the
// path itself or one of its ancestors. The path is taken as absolute and cleaned. None when no
// volume holds it.
std::optional<Volume> volumeHolding(const std::vector<Volume>& volumes, const QString& path);

// The path made absolute (against the current working folder) and cleaned of "." and ".."
// and doubled separators, without a closing separator except for "/".
QString cleanAbsolutePath(const QString& path);

// A folder's path ends in a separator exactly when it is a root folder.
inline bool endsInSeparator(const QString& path)
{
    return path.endsWith(u'/');
}

} // namespace qel
