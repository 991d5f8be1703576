/*
 * Finds a file's stored DOS attribute word wherever its file system keeps it, and otherwise maps
 * the POSIX mode and name to the same bits. The source is chosen per device from the statfs magic
 * number and cached under a mutex. computeAttributes drives the flow: readDosAttributes picks the
 * source, then reads it through the FAT ioctl or an xattr reached by entryXattr, and the matching
 * parser decodes the value before mapDosAttributes applies the bits. A device whose source answers
 * "unsupported" is downgraded to Posix in the cache, so later entries skip the attempt. Mount-root
 * checks and NTFS/CIFS stored creation times share the same source cache.
 */
#include "platform/DosAttributes.h"

#include "platform/ContentOpen.h"
#include "platform/FileService.h"
#include "platform/LittleEndian.h"
#include "platform/XattrAt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qf::platform {

namespace {

// File-system magic numbers as statfs reports them.
constexpr unsigned long MsdosMagic = 0x4d44;
constexpr unsigned long ExfatMagic = 0x2011bab0;
constexpr unsigned long NtfsMagic = 0x5346544e;  // the old kernel ntfs driver
constexpr unsigned long Ntfs3Magic = 0x7366746e; // the kernel's ntfs3 driver
constexpr unsigned long CifsMagic = 0xff534d42;
constexpr unsigned long Smb2Magic = 0xfe534d42;
constexpr unsigned long FuseMagic = 0x65735546;
// Kernel pseudo file systems from here on map to Posix, so no ioctl or xattr is ever tried on
// them.
constexpr unsigned long ProcMagic = 0x9fa0;
constexpr unsigned long SysfsMagic = 0x62656572;
constexpr unsigned long DevptsMagic = 0x1cd1;
constexpr unsigned long CgroupMagic = 0x27e0eb;
constexpr unsigned long Cgroup2Magic = 0x63677270;
constexpr unsigned long DebugfsMagic = 0x64626720;
constexpr unsigned long TracefsMagic = 0x74726163;
constexpr unsigned long SecurityfsMagic = 0x73636673;
constexpr unsigned long BpfMagic = 0xcafe4a11;

// DOS attribute bits as the file systems store them.
constexpr uint32_t DosReadOnly = 0x1;
constexpr uint32_t DosHidden = 0x2;
constexpr uint32_t DosSystem = 0x4;
constexpr uint32_t DosArchive = 0x20;
// Neither this bit nor DosCompressed is copied through; mapDosAttributes turns them into Alias,
// ReparsePoint or Compressed.
constexpr uint32_t DosReparsePoint = 0x400;
constexpr uint32_t DosCompressed = 0x800;

// One source per device, shared by all threads under `mutex`. An entry changes only through a
// downgrade, the FuseProbe-to-NtfsXattr promotion, or forgetAttributeSources.
struct SourceCache
{
    std::mutex mutex;
    std::unordered_map<uint64_t, AttributeSource> byDevice;
};

SourceCache &sourceCache()
{
    static SourceCache cache;
    return cache;
}

// Major in the high 32 bits, minor in the low: major 8, minor 1 gives 0x0000000800000001, so
// distinct pairs never collide.
uint64_t deviceKey(uint32_t major, uint32_t minor)
{
    return (uint64_t(major) << 32) | minor;
}

// Any magic not listed falls to LocalXattr, the Samba user.DOSATTRIB probe, which downgrades the
// device itself if the xattr call is unsupported there.
AttributeSource sourceForMagic(unsigned long magic)
{
    switch (magic) {
    case MsdosMagic:
    case ExfatMagic:
        return AttributeSource::Fat;
    case NtfsMagic:
    case Ntfs3Magic:
        return AttributeSource::NtfsXattr;
    case CifsMagic:
    case Smb2Magic:
        return AttributeSource::Cifs;
    case FuseMagic:
        return AttributeSource::FuseProbe;
    case ProcMagic:
    case SysfsMagic:
    case DevptsMagic:
    case CgroupMagic:
    case Cgroup2Magic:
    case DebugfsMagic:
    case TracefsMagic:
    case SecurityfsMagic:
    case BpfMagic:
        return AttributeSource::Posix;
    default:
        return AttributeSource::LocalXattr;
    }
}

// These errors say the file system cannot answer at all, so callers downgrade the whole device.
// ENODATA is not among them: an attribute missing on one file keeps the source.
bool isUnsupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOTTY || err == ENOSYS || err == EINVAL;
}

// lgetxattr of the entry: of the inode held where one is, else asked
// relative to its folder where one is held.
ssize_t entryXattr(const EntryPlace &place, const char *attribute, void *value, size_t size)
{
    // A readable descriptor is queried directly.
    if (place.entryHandle >= 0 && place.handleReadable)
        return ::fgetxattr(place.entryHandle, attribute, value, size);
    // An O_PATH handle is reached by its decimal name under /proc/self/fd.
    if (place.entryHandle >= 0) {
        // The link in /proc leads to the held inode itself: a link held
        // (O_PATH | O_NOFOLLOW) is not followed beyond it. Asked relative to
        // the held /proc/self/fd, one name to resolve.
        char name[16];
        std::snprintf(name, sizeof name, "%d", place.entryHandle);
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", place.entryHandle);
        const int links = descriptorLinks();
        // Without the held /proc/self/fd folder, the full link path is used instead.
        if (links < 0)
            return ::getxattr(link, attribute, value, size);
        return getXattrAt(links, name, true, link, attribute, value, size);
    }
    // With the folder held, only the entry name is resolved. Otherwise lgetxattr on the path, so a
    // link there is not followed.
    if (place.inFolder())
        return getXattrAt(place.folder, place.name.constData(), false, place.path.constData(), attribute, value, size);
    return ::lgetxattr(place.path.constData(), attribute, value, size);
}

// Reads an xattr of the entry itself (links are not followed); grows the
// buffer once when the value is larger than expected, up to a sane cap.
// Returns false with errno set when the value cannot be read.
bool readXattr(const EntryPlace &place, const char *name, std::vector<char> &out)
{
    // 256 bytes covers the usual values. On ERANGE the size is asked with a null buffer, and
    // anything over 65536 fails with E2BIG.
    out.resize(256);
    ssize_t n = entryXattr(place, name, out.data(), out.size());
    if (n < 0 && errno == ERANGE) {
        const ssize_t needed = entryXattr(place, name, nullptr, 0);
        if (needed < 0)
            return false;
        if (needed > 65536) {
            errno = E2BIG;
            return false;
        }
        out.resize(size_t(needed));
        n = entryXattr(place, name, out.data(), out.size());
    }
    if (n < 0)
        return false;
    // Trimmed to the bytes actually read, so the parsers' exact-size checks see the true length,
    // e.g. 4 for system.ntfs_attrib.
    out.resize(size_t(n));
    return true;
}

std::optional<uint32_t> readFatAttributes(const EntryPlace &place, const struct statx &st, bool &unsupported)
{
    // Only regular files and folders are opened, so no device or FIFO is ever opened here.
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode))
        return std::nullopt;
    // A held entry is opened through its link in /proc, which must be followed.
    const QByteArray path = place.entryHandle >= 0 ? descriptorLink(place.entryHandle) : place.path;
    // The /proc link must be followed to reach the held inode. A plain path is opened with
    // O_NOFOLLOW.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (place.entryHandle >= 0 ? 0 : O_NOFOLLOW);
    // O_NOATIME is allowed only to the owner and root; on EPERM the open is tried again without
    // it.
    int fd = ::open(path.constData(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path.constData(), flags);
    if (fd < 0)
        return std::nullopt;
    uint32_t attrs = 0;
    const int rc = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attrs);
    // errno is saved before close can overwrite it.
    const int err = errno;
    ::close(fd);
    if (rc < 0) {
        // Only an ioctl refusal marks the device unsupported; a failed open leaves the source in
        // place.
        unsupported = isUnsupported(err);
        return std::nullopt;
    }
    return attrs;
}

} // namespace

namespace {

// The lookup runs under the lock, but statfs runs outside it, so a slow mount does not stall other
// threads.
template<typename Statfs>
AttributeSource cachedSource(uint32_t devMajor, uint32_t devMinor, Statfs &&askSystem)
{
    SourceCache &cache = sourceCache();
    const uint64_t key = deviceKey(devMajor, devMinor);
    {
        std::lock_guard lock(cache.mutex);
        const auto it = cache.byDevice.find(key);
        if (it != cache.byDevice.end())
            return it->second;
    }
    struct statfs fs
    { };
    if (!askSystem(fs))
        return AttributeSource::Posix; // not cached: the next path may answer
    const AttributeSource source = sourceForMagic(static_cast<unsigned long>(fs.f_type));
    std::lock_guard lock(cache.mutex);
    // emplace leaves alone an entry another thread stored meanwhile, a downgrade included.
    cache.byDevice.emplace(key, source);
    return source;
}

} // namespace

AttributeSource attributeSourceFor(uint32_t devMajor, uint32_t devMinor, const char *nativePath)
{
    return cachedSource(devMajor, devMinor, [&](struct statfs &fs) { return ::statfs(nativePath, &fs) == 0; });
}

AttributeSource attributeSourceOf(uint32_t devMajor, uint32_t devMinor, int handle)
{
    return cachedSource(devMajor, devMinor, [&](struct statfs &fs) { return ::fstatfs(handle, &fs) == 0; });
}

QByteArray descriptorLink(int fd)
{
    // Descriptor 7 gives "/proc/self/fd/7".
    return "/proc/self/fd/" + QByteArray::number(fd);
}

void downgradeAttributeSource(uint32_t devMajor, uint32_t devMinor)
{
    SourceCache &cache = sourceCache();
    std::lock_guard lock(cache.mutex);
    // operator[] inserts or overwrites, so from now on readDosAttributes returns nothing for this
    // device without any system call.
    cache.byDevice[deviceKey(devMajor, devMinor)] = AttributeSource::Posix;
}

void forgetAttributeSources()
{
    SourceCache &cache = sourceCache();
    std::lock_guard lock(cache.mutex);
    cache.byDevice.clear();
}

std::optional<uint32_t> readDosAttributes(const EntryPlace &place, const struct statx &st)
{
    const char *nativePath = place.path.constData();
    AttributeSource source;
    if (place.entryHandle >= 0) {
        // The held entry's own file system, a link's included.
        source = attributeSourceOf(st.stx_dev_major, st.stx_dev_minor, place.entryHandle);
    } else {
        // statfs follows links, so a link's own file system is found through its folder.
        QByteArray probePath(nativePath);
        // "/mnt/usb/link" probes "/mnt/usb". A slash at index 0, or no slash at all, probes "/".
        if (S_ISLNK(st.stx_mode)) {
            const qsizetype slash = probePath.lastIndexOf('/');
            probePath = slash <= 0 ? QByteArray("/") : probePath.left(slash);
        }
        source = attributeSourceFor(st.stx_dev_major, st.stx_dev_minor, probePath.constData());
    }
    std::vector<char> value;
    switch (source) {
    case AttributeSource::Posix:
        return std::nullopt;
    case AttributeSource::Fat: {
        bool unsupported = false;
        const auto attrs = readFatAttributes(place, st, unsupported);
        // The device is downgraded only for an unsupported ioctl; the attributes read (none) are
        // returned either way.
        if (unsupported)
            downgradeAttributeSource(st.stx_dev_major, st.stx_dev_minor);
        return attrs;
    }
    case AttributeSource::NtfsXattr:
    case AttributeSource::FuseProbe:
        if (!readXattr(place, "system.ntfs_attrib", value)) {
            // A FUSE mount that lacks the attribute on a file is not ntfs-3g,
            // which answers for every file.
            if (isUnsupported(errno) || (source == AttributeSource::FuseProbe && errno == ENODATA))
                downgradeAttributeSource(st.stx_dev_major, st.stx_dev_minor);
            return std::nullopt;
        }
        // A FUSE mount that answered is taken as ntfs-3g from now on, so a later ENODATA no longer
        // downgrades it.
        if (source == AttributeSource::FuseProbe) {
            SourceCache &cache = sourceCache();
            std::lock_guard lock(cache.mutex);
            cache.byDevice[deviceKey(st.stx_dev_major, st.stx_dev_minor)] = AttributeSource::NtfsXattr;
        }
        // A value that is not exactly 4 bytes yields nothing, and the caller falls back to the
        // POSIX mapping without downgrading.
        return parseLittleEndian32(value.data(), value.size());
    case AttributeSource::Cifs:
        if (!readXattr(place, "user.cifs.dosattrib", value)) {
            if (isUnsupported(errno))
                downgradeAttributeSource(st.stx_dev_major, st.stx_dev_minor);
            return std::nullopt;
        }
        return parseLittleEndian32(value.data(), value.size());
    case AttributeSource::LocalXattr:
        // User xattrs exist only on regular files and folders.
        if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode))
            return std::nullopt;
        // Samba's xattr may also be absent on any file; only an unsupported call downgrades.
        if (!readXattr(place, "user.DOSATTRIB", value)) {
            if (isUnsupported(errno))
                downgradeAttributeSource(st.stx_dev_major, st.stx_dev_minor);
            return std::nullopt;
        }
        return parseSambaDosAttrib(value.data(), value.size());
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

bool hasSambaDosAttrib(const char *nativePath)
{
    // A size query with a null buffer: any non-negative length means present. Links are not
    // followed.
    return ::lgetxattr(nativePath, "user.DOSATTRIB", nullptr, 0) >= 0;
}

std::optional<uint32_t> parseLittleEndian32(const char *data, size_t size)
{
    // Exactly four bytes: 20 00 00 00 gives 0x20.
    if (data == nullptr || size != 4)
        return std::nullopt;
    return le32(reinterpret_cast<const unsigned char *>(data));
}

std::optional<uint64_t> parseLittleEndian64(const char *data, size_t size)
{
    if (data == nullptr || size != 8)
        return std::nullopt;
    return le64(reinterpret_cast<const unsigned char *>(data));
}

std::optional<uint32_t> parseSambaDosAttrib(const char *data, size_t size)
{
    // "0x21" gives 0x21. Parsing stops at the first NUL, so a binary record after the text is
    // ignored. "0x" alone has no digits and yields nothing.
    if (data == nullptr || size < 3 || data[0] != '0' || (data[1] != 'x' && data[1] != 'X'))
        return std::nullopt;
    uint32_t value = 0;
    size_t i = 2;
    size_t digits = 0;
    for (; i < size && data[i] != '\0'; ++i) {
        const char c = data[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return std::nullopt;
        // A ninth digit is rejected, so the value always fits 32 bits.
        if (++digits > 8)
            return std::nullopt;
        value = (value << 4) | d;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

uint32_t mapDosAttributes(uint32_t dos, bool isFolder, bool withReparsePoint)
{
    // Only these four bits pass through as stored. Any other stored bit is dropped, and isFolder
    // alone decides Directory.
    uint32_t v = dos & (DosReadOnly | DosHidden | DosSystem | DosArchive);
    if (isFolder)
        v |= Attr::Directory;
    if (dos & DosCompressed)
        v |= Attr::Compressed;
    // On a folder asked withReparsePoint the bit becomes ReparsePoint, otherwise Alias: stored
    // 0x420 on a file gives Archive plus Alias.
    if (dos & DosReparsePoint)
        v |= (isFolder && withReparsePoint) ? Attr::ReparsePoint : Attr::Alias;
    return v;
}

bool isMountRoot(const char *nativePath, const struct statx &st)
{
    // The kernel's own mount-root flag wins when it is reported.
    if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older kernels: compare with the parent folder.
    QByteArray parent(nativePath);
    if (parent == "/")
        return true;
    // Appending "/.." expects a path without a trailing slash.
    parent += "/..";
    struct statx up
    { };
    if (::statx(AT_FDCWD, parent.constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &up) != 0)
        return false;
    // Differing mount ids mean a mount boundary.
    if ((st.stx_mask & STATX_MNT_ID) && (up.stx_mask & STATX_MNT_ID))
        return st.stx_mnt_id != up.stx_mnt_id;
    // Otherwise a different device, or ".." being the same inode, counts as a root.
    return st.stx_dev_major != up.stx_dev_major || st.stx_dev_minor != up.stx_dev_minor || st.stx_ino == up.stx_ino;
}

bool isMountRootPath(const char *nativePath)
{
    // "/" is answered without a system call.
    if (std::strcmp(nativePath, "/") == 0)
        return true;
    struct statx st
    { };
    if (::statx(AT_FDCWD, nativePath, AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &st) != 0)
        return false;
    return isMountRoot(nativePath, st);
}

uint32_t computeAttributes(const EntryPlace &place, const QString &name, const struct statx &link,
                           const struct statx *target, bool withReparsePoint)
{
    const bool isLink = S_ISLNK(link.stx_mode);
    // A dangling link has a null target: it is not a folder, and the fallback uses the link's own
    // stat.
    const struct statx *effective = isLink ? target : &link;
    const bool isFolder = effective != nullptr && S_ISDIR(effective->stx_mode);

    uint32_t v = 0;
    // The DOS word is read of the entry itself, with the link's stat, not the target's.
    if (const auto dos = readDosAttributes(place, link)) {
        v = mapDosAttributes(*dos, isFolder, withReparsePoint);
    } else {
        const struct statx &st = effective ? *effective : link;
        // No write bit for anyone: 0444 is ReadOnly, 0644 is not.
        if ((st.stx_mode & 0222) == 0)
            v |= Attr::ReadOnly;
        if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
            v |= Attr::Hidden;
        if (S_ISCHR(st.stx_mode) || S_ISBLK(st.stx_mode) || S_ISFIFO(st.stx_mode) || S_ISSOCK(st.stx_mode))
            v |= Attr::System;
        // Every non-folder gets Archive, devices and dangling links included.
        v |= isFolder ? Attr::Directory : Attr::Archive;
        if ((st.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (st.stx_attributes & STATX_ATTR_COMPRESSED))
            v |= Attr::Compressed;
    }
    // A link's own bit is added on top of whatever the stored word gave.
    if (isLink)
        v |= (isFolder && withReparsePoint) ? Attr::ReparsePoint : Attr::Alias;
    else if (isFolder && withReparsePoint && !(v & Attr::ReparsePoint) && isMountRoot(place.path.constData(), link))
        v |= Attr::ReparsePoint;
    return v;
}

} // namespace qf::platform

namespace qf::platform {

FileTime fromWindowsFileTime(uint64_t filetime)
{
    constexpr uint64_t TicksPerSecond = 10000000;
    constexpr int64_t SecondsFrom1601To1970 = 11644473600;
    FileTime t;
    // Zero stays an invalid FileTime.
    if (filetime == 0)
        return t;
    // 116444736000000000 ticks give 11644473600 s, minus the offset gives 0, the epoch. A
    // remainder of 5 ticks gives 500 ns.
    t.seconds = int64_t(filetime / TicksPerSecond) - SecondsFrom1601To1970;
    t.nanoseconds = uint32_t(filetime % TicksPerSecond) * 100;
    t.valid = true;
    return t;
}

FileTime storedCreationTimeOf(int handle, AttributeSource source)
{
    // getxattr follows the /proc link to the very file the handle holds.
    return storedCreationTime(descriptorLink(handle).constData(), source);
}

FileTime storedCreationTime(const char *nativePath, AttributeSource source)
{
    // Only NTFS-style and CIFS sources keep a creation time; every other source returns an invalid
    // FileTime.
    const char *name = nullptr;
    if (source == AttributeSource::NtfsXattr || source == AttributeSource::FuseProbe)
        name = "system.ntfs_crtime";
    else if (source == AttributeSource::Cifs)
        name = "user.cifs.creationtime";
    if (name == nullptr)
        return {};
    char value[8];
    const ssize_t n = ::getxattr(nativePath, name, value, sizeof value);
    // Anything but exactly 8 bytes is rejected, including a larger value failing with ERANGE.
    if (n != ssize_t(sizeof value))
        return {};
    const auto ft = parseLittleEndian64(value, sizeof value);
    return ft ? fromWindowsFileTime(*ft) : FileTime{};
}

} // namespace qf::platform
