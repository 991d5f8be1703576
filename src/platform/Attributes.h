#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qf {

// The attribute value of a path, for files and folders alike: the file
// system's own DOS attributes where it keeps them (vfat/exfat, NTFS, Samba,
// CIFS), otherwise the POSIX mapping (Read Only = no write bit at all,
// Hidden = name starts with ".", System = device/FIFO/socket, Directory,
// Archive = every non-folder, Alias = symbolic link, Compressed).
// With `withReparsePoint`, a folder that is a symbolic link or a mount point
// also carries Attr::ReparsePoint (1024), as the folder scan expects.
// Throws qf::Failure when the path cannot be examined.
uint32_t pathAttributes(const QString &path, bool withReparsePoint = false);

namespace platform {

// The same for a path in the system's bytes, handed to the system as it is
// (no trailing separator), whose last component is `name`.
uint32_t nativePathAttributes(const QByteArray &nativePath, const QString &name, bool withReparsePoint);

} // namespace platform

} // namespace qf
