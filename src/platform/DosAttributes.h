#pragma once

#include "platform/EntryPlace.h"
#include "platform/FileTime.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

// Older C library headers lack the mount-id request bit; the kernel value is fixed.
#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace qf::platform {

// Where a file system keeps DOS attributes, decided once per device.
enum class AttributeSource {
    Posix,      // none kept: mapped from mode and name
    Fat,        // vfat/msdos/exfat: FAT_IOCTL_GET_ATTRIBUTES
    NtfsXattr,  // ntfs-3g and the kernel's ntfs3: system.ntfs_attrib
    FuseProbe,  // a FUSE block mount that may be ntfs-3g: try system.ntfs_attrib
    Cifs,       // SMB client mounts: user.cifs.dosattrib
    LocalXattr, // local file systems that a Samba server may have tagged with user.DOSATTRIB
};

// The attribute source of the file system holding `nativePath`, cached by device.
AttributeSource attributeSourceFor(uint32_t devMajor, uint32_t devMinor, const char *nativePath);
// The same for the file system of what the descriptor `handle` (O_PATH will do) refers to.
AttributeSource attributeSourceOf(uint32_t devMajor, uint32_t devMinor, int handle);
// Records that a device does not answer the xattr its source relies on.
void downgradeAttributeSource(uint32_t devMajor, uint32_t devMinor);
// Empties the per-device cache (tests; after mounts changed).
void forgetAttributeSources();

// The stored DOS attribute word of a path (not following links), or nothing
// where the file system keeps none for it.
std::optional<uint32_t> readDosAttributes(const EntryPlace &place, const struct statx &linkStat);
inline std::optional<uint32_t> readDosAttributes(const char *nativePath, const struct statx &linkStat)
{
    return readDosAttributes(EntryPlace{QByteArray(nativePath)}, linkStat);
}

// True when the path itself (links not followed) carries the attribute word a
// Samba server stores (user.DOSATTRIB), whatever its value.
bool hasSambaDosAttrib(const char *nativePath);

// Parsers of the stored forms; each checks its bounds and rejects what it does not know.
std::optional<uint32_t> parseLittleEndian32(const char *data, size_t size);
std::optional<uint64_t> parseLittleEndian64(const char *data, size_t size);
// user.DOSATTRIB: the hex text "0x20" alone or as the head of Samba's binary record.
std::optional<uint32_t> parseSambaDosAttrib(const char *data, size_t size);

// Maps a DOS attribute word onto the program's eight bits (plus 1024 for a
// reparse-point folder when asked).
uint32_t mapDosAttributes(uint32_t dos, bool isFolder, bool withReparsePoint);

// The attribute value of an entry, whose last name is `name`: stored DOS
// attributes where kept, else the POSIX mapping. `link` was taken without
// following links; `target` is the link's target, null when not a link or
// dangling.
uint32_t computeAttributes(const EntryPlace &place, const QString &name, const struct statx &link,
                           const struct statx *target, bool withReparsePoint);

// True when the folder at nativePath is the root of a mount.
bool isMountRoot(const char *nativePath, const struct statx &st);
// The same for a path not yet examined (links followed): "/" and the root of
// every mounted file system; false when the path cannot be examined.
bool isMountRootPath(const char *nativePath);

} // namespace qf::platform

namespace qf::platform {

// A Windows FILETIME (100 ns units since 1601-01-01 UTC) as seconds since the
// epoch; invalid for zero.
FileTime fromWindowsFileTime(uint64_t filetime);

// The creation time a file system without birth times keeps in an xattr
// (ntfs-3g system.ntfs_crtime, CIFS user.cifs.creationtime); follows links.
FileTime storedCreationTime(const char *nativePath, AttributeSource source);
// The same of the very file the descriptor `handle` (O_PATH will do) refers to.
FileTime storedCreationTimeOf(int handle, AttributeSource source);

// "/proc/self/fd/N": the link through which the system reaches the very file
// that descriptor N refers to.
QByteArray descriptorLink(int fd);

} // namespace qf::platform
