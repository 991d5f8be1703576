#pragma once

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

// Where an entry is asked for: its whole path, and, where the caller holds its
// folder open, that folder and the entry's name in it. Xattrs are then read
// relative to the folder (one name to resolve instead of every level), on
// kernels that have getxattrat; elsewhere by the whole path. Where the caller
// holds the entry itself open (`handle`, an O_PATH descriptor of the entry,
// not of what a link names), everything is read of that very inode through
// its link in /proc/self/fd, whatever the path names by then.
struct EntryPlace
{
    const char *path = nullptr;
    int folder = AT_FDCWD; // no folder held
    const char *name = nullptr;
    int handle = -1; // no entry held
};

// The stored DOS attribute word of a path (not following links), or nothing
// where the file system keeps none for it.
std::optional<uint32_t> readDosAttributes(const EntryPlace &place, const struct statx &linkStat);
inline std::optional<uint32_t> readDosAttributes(const char *nativePath, const struct statx &linkStat)
{
    return readDosAttributes(EntryPlace{nativePath}, linkStat);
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

// Everything the attribute value of one path depends on.
struct AttributeInput
{
    QByteArray nativePath;
    QString name;                             // last component of the path
    int folder = AT_FDCWD;                    // the open folder holding it, if any
    QByteArray nameInFolder;                  // its name there, when `folder` is open
    int handle = -1;                          // the entry itself, held open (see EntryPlace)
    const struct statx *linkStat = nullptr;   // taken without following links
    const struct statx *targetStat = nullptr; // the link's target; null when not a link or dangling
};

// The attribute value: stored DOS attributes where kept, else the POSIX mapping.
uint32_t computeAttributes(const AttributeInput &in, bool withReparsePoint);

// True when the folder at nativePath is the root of a mount.
bool isMountRoot(const char *nativePath, const struct statx &st);
// The same for a path not yet examined (links followed): "/" and the root of
// every mounted file system; false when the path cannot be examined.
bool isMountRootPath(const char *nativePath);

} // namespace qf::platform

namespace qf::platform {

// A Windows FILETIME (100 ns units since 1601-01-01 UTC) as seconds since the
// epoch; invalid for zero.
struct FileTimeValue
{
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool valid = false;
};
FileTimeValue fromWindowsFileTime(uint64_t filetime);

// The creation time a file system without birth times keeps in an xattr
// (ntfs-3g system.ntfs_crtime, CIFS user.cifs.creationtime); follows links.
FileTimeValue storedCreationTime(const char *nativePath, AttributeSource source);
// The same of the very file the descriptor `handle` (O_PATH will do) refers to.
FileTimeValue storedCreationTimeOf(int handle, AttributeSource source);

// "/proc/self/fd/N": the link through which the system reaches the very file
// that descriptor N refers to.
QByteArray descriptorLink(int fd);

} // namespace qf::platform
