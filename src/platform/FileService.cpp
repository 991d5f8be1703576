#include "platform/FileService.h"

#include "base/Failure.h"
#include "platform/ContentOpen.h"
#include "platform/DosAttributes.h"
#include "platform/FileContent.h"
#include "platform/FileDescriptor.h"
#include "platform/FileNames.h"
#include "platform/MimeGlobs.h"
#include "platform/MimeMagic.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/PeVersion.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qf {

namespace {

constexpr unsigned StatxRequest = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;
constexpr int MaxFatDirectoryEntries = 1 << 20;

FileTime fileTime(const struct statx_timestamp &ts)
{
    return FileTime{ts.tv_sec, ts.tv_nsec, true};
}

// The FAT drivers that keep 8.3 names and list them through
// VFAT_IOCTL_READDIR_BOTH (exfat keeps none).
bool isFatType(const QString &fsType)
{
    return fsType == QLatin1String("vfat") || fsType == QLatin1String("msdos");
}

bool mayBeNtfs3g(const QString &fsType)
{
    return fsType == QLatin1String("fuseblk") || fsType == QLatin1String("ntfs-3g")
           || fsType.startsWith(QLatin1String("fuse.ntfs")) || fsType == QLatin1String("fuse");
}

QString nameField(const char *name, unsigned short reclen)
{
    const size_t len = ::strnlen(name, std::min<size_t>(reclen, 256));
    return platform::decodeFileName(QByteArrayView(name, qsizetype(len)));
}

// Whether a component of the path is "." or ".." (`dots` = 1 or 2), or, for
// dots = 0, empty (two slashes in a row, or a slash at the end).
bool hasComponent(QStringView path, int dots)
{
    qsizetype start = 0;
    const qsizetype size = path.size();
    while (start <= size) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = size;
        const qsizetype length = end - start;
        if (length == dots && (dots == 0 ? start > 0 : path.sliced(start, length) == (dots == 1 ? u"." : u"..")))
            return true;
        start = end + 1;
    }
    return false;
}

bool hasParentStep(const QString &path)
{
    return hasComponent(path, 2);
}

// QDir::cleanPath, without its copy for a path that is clean already (the
// common case: the paths a scan or a list gives).
QString cleanPath(const QString &absolute)
{
    if (absolute.startsWith(u'/') && absolute.size() > 1 && !hasComponent(absolute, 0) && !hasComponent(absolute, 1)
        && !hasComponent(absolute, 2))
        return absolute;
    return QDir::cleanPath(absolute);
}

// The clean, absolute form of a path that the system found: the lexical
// clean-up where it names the same entry, else the folder the system reached
// (links and ".." resolved) joined with the last name.
QString shownPath(const QString &absolute, const struct statx &seen)
{
    const QString cleaned = cleanPath(absolute);
    if (!hasParentStep(absolute))
        return cleaned;
    struct statx again
    { };
    if (::statx(AT_FDCWD, platform::encodeFileName(cleaned).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_INO, &again)
                == 0
        && again.stx_ino == seen.stx_ino && again.stx_dev_major == seen.stx_dev_major
        && again.stx_dev_minor == seen.stx_dev_minor)
        return cleaned;
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QByteArray folder = slash <= 0 ? QByteArray("/") : platform::encodeFileName(absolute.left(slash));
    char *resolved = ::realpath(folder.constData(), nullptr);
    if (resolved == nullptr)
        return cleaned;
    QString result = platform::decodeFileName(resolved);
    ::free(resolved);
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result + absolute.mid(slash + 1);
}

} // namespace

struct FileService::Private
{
    platform::MountTable mounts;
    QMimeDatabase mimeDb;
    // What a name says about the type: the type itself, or that the content
    // decides because no pattern matches the name or several do. Kept per
    // extension or per whole name (see typeOf).
    struct NameVerdict
    {
        enum class Kind { ByName, NoPattern, Weighed };
        Kind kind = Kind::ByName;
        QString type; // ByName
        // Weighed: the database's answer for this name by what decided the
        // bytes it was given (see typeOf), which is all it sees of them.
        QHash<int, QString> byContent;
    };
    platform::MimeGlobs globs;
    bool globsLoaded = false;
    // Whether the database matches the empty name with no pattern: then the
    // content of a file whose name matches none is weighed under that name,
    // sparing the database's slowest search, the one that finds nothing.
    bool emptyNameMatchesNothing = false;
    QHash<QString, NameVerdict> verdictByExtension;
    QHash<QString, NameVerdict> verdictByName;
    QHash<QString, QString> shortFolders;
    QSet<uint64_t> mountsWithoutDosNames;

    // The folder of the files just looked up, kept open for the next ones
    // in it for a few milliseconds, so a folder renamed or replaced is seen
    // again at once.
    QByteArray folderPath;
    // How many leading bytes of folderPath name the folder a scan started
    // from, below which it was reached without links; 0 for none.
    qsizetype folderBeneath = 0;
    platform::FileDescriptor folder;
    int folderUses = 0;
    int64_t folderOpenedMs = 0;
    // Whether only this program's user and root may change the folder's
    // entries (see LookupPlace::privateFolder).
    bool folderIsPrivate = false;
    const bool procAvailable = ::access("/proc/self/fd", X_OK) == 0;
    // The folder at `path`, or -1 with errno set; AT_FDCWD where a folder
    // reached through links cannot be opened (the whole path is then asked for).
    int folderFor(const QByteArray &path, qsizetype beneath);
    // The last file looked up through `folder`, and the name asked for there.
    QString entryPath;
    QByteArray entryName;
    // The last file looked up, held: the entry itself (a link is not
    // followed) and, for a link, what it names. Every fact of the file comes
    // from these inodes.
    platform::FileDescriptor entryHandle;
    platform::FileDescriptor targetHandle;
    QString handlePath;
    int fileHandle() const { return targetHandle.isOpen() ? targetHandle.get() : entryHandle.get(); }
    bool isRemote(uint64_t mountId, uint32_t statxMask)
    {
        if (!(statxMask & STATX_MNT_ID))
            return true;
        const platform::MountEntry *mount = mounts.byId(mountId);
        return mount == nullptr || platform::isRemoteFileSystem(mount->fsType);
    }
    QString lastDosNamePath;
    QString lastDosName;
    QString lastShortFolder; // the last folder found in shortFolders, and its form
    QString lastShortFolderForm;
    enum class ShortNames { None, Fat, Ntfs };
    QString shortNamesFolder;
    uint64_t shortNamesMount = 0;
    ShortNames shortNamesKind = ShortNames::None;
    QHash<QString, QString> descriptionByType;

    // Short names of the last FAT folder read, long name -> short name.
    QString fatFolder;
    struct statx_timestamp fatFolderModified
    { };
    QHash<QString, QString> fatShortNames;

    QString shortComponent(const QString &parentDir, const QString &name);
    QString shortFolder(const QString &dir);
    bool loadFatFolder(const QString &dir);
    QString typeOf(const FileObject &file, platform::FileContent &content);
    QString description(const QString &type);

    // The folder relative paths start from, asked of the system once per
    // service (a service lives for one run).
    QString currentFolder;
    QString absolute(const QString &path)
    {
        if (currentFolder.isEmpty() && !path.isEmpty() && !path.startsWith(u'/'))
            currentFolder = platform::currentFolder();
        return platform::absolutePath(path, currentFolder);
    }
};

FileService::FileService() : d(std::make_unique<Private>()) { }

namespace {

int64_t monotonicMs()
{
    struct timespec ts
    { };
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr int FolderMaxUses = 64;
constexpr int64_t FolderMaxAgeMs = 20;

// A folder whose path is longer than the system takes in one call, opened
// a stretch of whole components at a time: each stretch is resolved from the
// folder the one before reached, as the system resolves a path itself.
platform::FileDescriptor openLongFolder(const QByteArray &path)
{
    constexpr qsizetype Stretch = PATH_MAX / 2;
    platform::FileDescriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    qsizetype from = path.startsWith('/') ? 1 : 0;
    if (!path.startsWith('/'))
        return {};
    while (at.isOpen() && from < path.size()) {
        qsizetype to = std::min(path.size(), from + Stretch);
        if (to < path.size()) {
            to = path.lastIndexOf('/', to);
            if (to <= from)
                return {}; // one name longer than a stretch: the system refuses it anyway
        }
        const QByteArray part = path.mid(from, to - from);
        at.reset(::openat(at.get(), part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        from = to + 1;
    }
    return at;
}

} // namespace

#ifndef SYS_openat2
#define SYS_openat2 437 // the same number on every architecture that has it
#endif

namespace {

// The kernel's argument block of openat2 (linux/openat2.h).
struct OpenHow
{
    uint64_t flags;
    uint64_t mode;
    uint64_t resolve;
};
constexpr uint64_t ResolveNoMagicLinks = 0x02;
constexpr uint64_t ResolveNoSymlinks = 0x04;
constexpr uint64_t ResolveBeneath = 0x08;

std::atomic<bool> openat2Missing{false};

// The folder `relative` (names separated by "/") below the open folder `top`,
// reached without following any link and without leaving `top`: a link in
// place of any of its folders is refused (ENOTDIR), whatever it names.
int openFolderBeneath(int top, const QByteArray &relative)
{
    constexpr int Flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (!openat2Missing.load(std::memory_order_relaxed)) {
        OpenHow how{uint64_t(Flags), 0, ResolveNoSymlinks | ResolveNoMagicLinks | ResolveBeneath};
        const long fd = ::syscall(SYS_openat2, top, relative.constData(), &how, sizeof how);
        if (fd >= 0)
            return int(fd);
        if (errno == ELOOP || errno == EXDEV) {
            errno = ENOTDIR;
            return -1;
        }
        if (errno != ENOSYS && errno != EPERM)
            return -1;
        // Not in this kernel, or refused by a system-call filter: one name at a time.
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    platform::FileDescriptor at(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    for (const QByteArray &name : relative.split('/')) {
        if (!at.isOpen())
            return -1;
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            errno = ENOTDIR;
            return -1;
        }
        // O_NOFOLLOW with O_DIRECTORY: a link fails with ENOTDIR.
        at.reset(::openat(at.get(), name.constData(), Flags | O_NOFOLLOW));
    }
    return at.release();
}

} // namespace

int FileService::Private::folderFor(const QByteArray &path, qsizetype beneath)
{
    const int64_t now = monotonicMs();
    if (beneath >= path.size())
        beneath = 0; // the folder the user named itself
    if (folder.isOpen() && path == folderPath && beneath == folderBeneath && folderUses < FolderMaxUses
        && now - folderOpenedMs <= FolderMaxAgeMs) {
        ++folderUses;
        return folder.get();
    }
    folderPath = path;
    folderBeneath = beneath;
    folderUses = 1;
    folderOpenedMs = now;
    folderIsPrivate = false;
    if (beneath > 0) {
        // The folder the user named is reached through links, as the system
        // resolves them; below it, the folders a scan found, without them.
        const QByteArray top = path.left(beneath > 1 ? beneath - 1 : beneath);
        platform::FileDescriptor root(::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.isOpen() && errno == ENAMETOOLONG)
            root = openLongFolder(top);
        folder.reset(root.isOpen() ? openFolderBeneath(root.get(), path.mid(beneath)) : -1);
        if (!folder.isOpen()) {
            const int error = errno;
            folderPath.clear();
            errno = error;
            return -1;
        }
    } else {
        folder.reset(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen() && errno == ENAMETOOLONG)
            folder = openLongFolder(path);
    }
    struct statx st
    { };
    if (folder.isOpen()
        && ::statx(folder.get(), "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT,
                   STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &st)
                   == 0) {
        static const uid_t me = ::geteuid();
        // A server, or a FUSE daemon, may change anything at any time
        // whatever the folder's mode says.
        folderIsPrivate = S_ISDIR(st.stx_mode) && (st.stx_uid == 0 || st.stx_uid == me)
                          && (st.stx_mode & (S_IWGRP | S_IWOTH)) == 0 && !isRemote(st.stx_mnt_id, st.stx_mask);
    }
    return folder.isOpen() ? folder.get() : AT_FDCWD;
}
FileService::~FileService() = default;

FileObject FileService::getFile(const QString &path, qsizetype scanRootLength)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw Failure::fromErrno(ENOENT);
    d->entryPath.clear();
    d->handlePath.clear();
    d->entryHandle.reset();
    d->targetHandle.reset();
    FileObject f;
    // The system is asked about the path as given: cleaned lexically,
    // "file/../x" or "link/../x" could name a file the system never reaches.
    // A name whose bytes are not UTF-8 holds them escaped: its native form
    // gives back those very bytes.
    const QString absolute = d->absolute(path);
    const QByteArray native = platform::encodeFileName(absolute);

    // Below the folder a scan started from, no link is followed (only the
    // last name is judged by what it names, as the scan judged it).
    qsizetype beneath = 0;
    if (scanRootLength > 0 && scanRootLength < path.size() && path.at(scanRootLength - 1) == u'/') {
        const QByteArray root = platform::encodeFileName(d->absolute(path.left(scanRootLength)));
        if (root.endsWith('/') && native.startsWith(root))
            beneath = root.size();
    }

    // The file is asked for by its name in its folder, opened once for the
    // files that follow in it: on a file system whose every request waits on
    // a server, walking the whole path again for each file costs a request
    // per folder level. Where the folder cannot be opened, the whole path is
    // asked for, so that the failure is the one the path gives.
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray lastName = native.mid(slash + 1);
    int base = AT_FDCWD;
    QByteArray asked = native;
    if (!lastName.isEmpty() && lastName != "." && lastName != "..") {
        const QByteArray folderPath = slash <= 0 ? QByteArray("/") : native.left(slash);
        base = d->folderFor(folderPath, beneath > 0 && slash >= beneath ? beneath : 0);
        if (base == -1)
            throw Failure::fromErrno(errno);
        if (base != AT_FDCWD)
            asked = lastName;
    } else if (beneath > 0) {
        throw Failure::fromErrno(ENOENT);
    }

    // The entry is held while its facts are taken, so that all of them come
    // from the one inode the look-up reached, whatever the name means by then.
    d->entryHandle.reset(::openat(base, asked.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!d->entryHandle.isOpen())
        throw Failure::fromErrno(errno);
    struct statx link
    { };
    if (::statx(d->entryHandle.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxRequest, &link)
        != 0)
        throw Failure::fromErrno(errno);
    struct statx target
    { };
    f.isSymlink = S_ISLNK(link.stx_mode);
    if (f.isSymlink) {
        // A link is judged by what it points to; a dangling or looping link names no file.
        d->targetHandle.reset(::openat(base, asked.constData(), O_PATH | O_CLOEXEC));
        if (!d->targetHandle.isOpen()
            || ::statx(d->targetHandle.get(), "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, StatxRequest, &target) != 0)
            throw Failure::fromErrno(errno);
    }
    const struct statx &st = f.isSymlink ? target : link;
    if (S_ISDIR(st.stx_mode))
        throw Failure(FailureCode::FileNotFound, QStringLiteral("File not found"));
    // "name/" asks for a folder; the lexical clean-up must not turn it into the file.
    if (path.endsWith(QLatin1Char('/')))
        throw Failure::fromErrno(ENOTDIR);

    f.path = shownPath(absolute, link);
    f.name = platform::lastComponent(f.path);
    f.isRegular = S_ISREG(st.stx_mode);
    f.size = st.stx_size;
    f.accessed = fileTime(st.stx_atime);
    f.modified = fileTime(st.stx_mtime);
    f.changed = fileTime(st.stx_ctime);
    f.inode = st.stx_ino;
    f.mode = st.stx_mode;
    f.ownerUid = st.stx_uid;
    f.groupGid = st.stx_gid;
    f.links = st.stx_nlink;
    f.devMajor = st.stx_dev_major;
    f.devMinor = st.stx_dev_minor;
    if (st.stx_mask & STATX_MNT_ID)
        f.mountId = st.stx_mnt_id;

    platform::AttributeInput in;
    // Stored attributes are read of the held entry, through its link in
    // /proc. Without /proc they are asked for by name in the open folder
    // (getxattrat), or by path where the kernel lacks that call: the path
    // goes through the open folder (the /proc link names that very folder)
    // where the whole path would cost a request per level or is longer than
    // the system takes; on a local disk the whole path is the cheaper walk.
    const bool throughFolder = base != AT_FDCWD && d->procAvailable
                               && (native.size() >= PATH_MAX || d->isRemote(link.stx_mnt_id, link.stx_mask));
    const QByteArray viaFolder = throughFolder ? "/proc/self/fd/" + QByteArray::number(base) + '/' + lastName : native;
    in.nativePath = viaFolder;
    in.name = f.name;
    if (base != AT_FDCWD) {
        in.folder = base;
        in.nameInFolder = lastName;
    }
    if (d->procAvailable)
        in.handle = d->entryHandle.get();
    in.linkStat = &link;
    in.targetStat = f.isSymlink ? &target : nullptr;
    f.attributes = platform::computeAttributes(in, false) & 0xff;

    if (st.stx_mask & STATX_BTIME) {
        f.created = fileTime(st.stx_btime);
    } else if (d->procAvailable) {
        const auto source = platform::attributeSourceOf(st.stx_dev_major, st.stx_dev_minor, d->fileHandle());
        const auto stored = platform::storedCreationTimeOf(d->fileHandle(), source);
        f.created = FileTime{stored.seconds, stored.nanoseconds, stored.valid};
    } else {
        const auto source = platform::attributeSourceFor(st.stx_dev_major, st.stx_dev_minor, viaFolder.constData());
        const auto stored = platform::storedCreationTime(viaFolder.constData(), source);
        f.created = FileTime{stored.seconds, stored.nanoseconds, stored.valid};
    }
    if (!d->procAvailable) {
        // Nothing leads to the held inode itself: what was read by name is
        // kept only where the name still means that inode.
        struct statx again
        { };
        if (::statx(base, asked.constData(), AT_NO_AUTOMOUNT, STATX_INO, &again) != 0 || again.stx_ino != st.stx_ino
            || again.stx_dev_major != st.stx_dev_major || again.stx_dev_minor != st.stx_dev_minor)
            throw Failure::fromErrno(ESTALE);
    }
    if (base != AT_FDCWD) {
        d->entryPath = f.path;
        d->entryName = lastName;
    }
    d->handlePath = f.path;
    return f;
}

platform::LookupPlace FileService::entryOf(const FileObject &file) const
{
    platform::LookupPlace place;
    if (!d->handlePath.isEmpty() && file.path == d->handlePath && d->procAvailable)
        place.handle = d->fileHandle();
    if (d->entryPath.isEmpty() || !d->folder.isOpen() || file.path != d->entryPath)
        return place;
    place.folder = d->folder.get();
    place.name = d->entryName;
    place.privateFolder = d->folderIsPrivate;
    return place;
}

QByteArray FileService::linkTargetOf(const FileObject &file) const
{
    if (!file.isSymlink || d->handlePath.isEmpty() || file.path != d->handlePath || !d->entryHandle.isOpen())
        throw Failure::fromErrno(EINVAL);
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(d->entryHandle.get(), "", target.data(), size_t(target.size()));
        if (n < 0)
            throw Failure::fromErrno(errno);
        if (n < target.size()) {
            target.truncate(n);
            return target;
        }
        if (target.size() >= 1 << 20)
            throw Failure::fromErrno(ENAMETOOLONG);
        target.resize(target.size() * 4);
    }
}

QString FileService::shortName(const FileObject &file)
{
    if (file.path == QLatin1String("/"))
        return file.name;
    return d->shortComponent(platform::parentOf(file.path), file.name);
}

QString FileService::shortPath(const FileObject &file)
{
    if (file.path == QLatin1String("/"))
        return file.path;
    const QString parent = platform::parentOf(file.path);
    const QString head = d->shortFolder(parent);
    return (head == QLatin1String("/") ? head : head + QLatin1Char('/')) + d->shortComponent(parent, file.name);
}

QString FileService::Private::shortFolder(const QString &dir)
{
    // Files of one folder share its short form: worked out once per folder.
    if (dir == QLatin1String("/") || dir.isEmpty())
        return QStringLiteral("/");
    if (dir == lastShortFolder)
        return lastShortFolderForm;
    auto it = shortFolders.constFind(dir);
    if (it != shortFolders.constEnd()) {
        lastShortFolder = dir;
        lastShortFolderForm = *it;
        return *it;
    }
    const QString parent = platform::parentOf(dir);
    const QString head = shortFolder(parent);
    const QString result = (head == QLatin1String("/") ? head : head + QLatin1Char('/'))
                           + shortComponent(parent, platform::lastComponent(dir));
    if (shortFolders.size() >= 65536)
        shortFolders.clear();
    shortFolders.insert(dir, result);
    return result;
}

QString FileService::Private::shortComponent(const QString &parentDir, const QString &name)
{
    // The entry lives in the parent folder, so the parent's file system keeps
    // its short name. The files of one folder come one after another: what
    // its mount says is kept for the next.
    if (parentDir != shortNamesFolder) {
        const platform::MountEntry *mount = mounts.byPath(parentDir);
        shortNamesFolder = parentDir;
        shortNamesMount = mount != nullptr ? mount->id : 0;
        shortNamesKind = mount == nullptr             ? ShortNames::None
                         : isFatType(mount->fsType)   ? ShortNames::Fat
                         : mayBeNtfs3g(mount->fsType) ? ShortNames::Ntfs
                                                      : ShortNames::None;
    }
    if (shortNamesKind == ShortNames::Fat) {
        if (loadFatFolder(parentDir))
            return fatShortNames.value(name, name);
        return name;
    }
    if (shortNamesKind == ShortNames::Ntfs && !mountsWithoutDosNames.contains(shortNamesMount)) {
        const QString path = parentDir == QLatin1String("/") ? parentDir + name : parentDir + QLatin1Char('/') + name;
        // The short name and the short path of a file both ask for its last
        // component: the system is asked once.
        if (path == lastDosNamePath)
            return lastDosName;
        const QByteArray native = platform::encodeFileName(path);
        char value[256];
        const ssize_t n = ::lgetxattr(native.constData(), "system.ntfs_dos_name", value, sizeof value);
        QString shortForm = name;
        if (n > 0 && n <= 12) {
            const size_t len = ::strnlen(value, size_t(n));
            if (len > 0)
                shortForm = platform::decodeFileName(QByteArrayView(value, qsizetype(len)));
        } else if (n < 0 && (errno == EOPNOTSUPP || errno == ENOTSUP)) {
            // A FUSE file system that is no NTFS: every request would be
            // a round trip to its server for nothing.
            mountsWithoutDosNames.insert(shortNamesMount);
        }
        lastDosNamePath = path;
        lastDosName = shortForm;
        return shortForm;
    }
    return name;
}

bool FileService::Private::loadFatFolder(const QString &dir)
{
    const QByteArray native = platform::encodeFileName(dir);
    struct statx st
    { };
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_MTIME, &st) != 0)
        return false;
    if (dir == fatFolder && st.stx_mtime.tv_sec == fatFolderModified.tv_sec
        && st.stx_mtime.tv_nsec == fatFolderModified.tv_nsec)
        return true;
    fatFolder.clear();
    fatShortNames.clear();
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (fd < 0)
        return false;
    struct __fat_dirent entries[2];
    bool ok = true;
    for (int i = 0; i < MaxFatDirectoryEntries; ++i) {
        std::memset(entries, 0, sizeof entries);
        const int rc = ::ioctl(fd, VFAT_IOCTL_READDIR_BOTH, entries);
        if (rc < 0) {
            ok = false;
            break;
        }
        if (rc == 0 || entries[0].d_reclen == 0)
            break;
        const QString shortForm = nameField(entries[0].d_name, entries[0].d_reclen);
        const QString longForm = entries[1].d_reclen > 0 ? nameField(entries[1].d_name, entries[1].d_reclen)
                                                         : shortForm;
        if (!longForm.isEmpty() && !shortForm.isEmpty())
            fatShortNames.insert(longForm, shortForm);
    }
    ::close(fd);
    if (!ok) {
        fatShortNames.clear();
        return false;
    }
    fatFolder = dir;
    fatFolderModified = st.stx_mtime;
    return true;
}

QString FileService::drive(const FileObject &file)
{
    const platform::MountEntry *mount = file.mountId != 0 ? d->mounts.byId(file.mountId) : nullptr;
    if (mount == nullptr)
        mount = d->mounts.byPath(file.path);
    return mount != nullptr ? mount->mountPoint : QStringLiteral("/");
}

QString FileService::parentFolder(const FileObject &file)
{
    return platform::parentOf(file.path);
}

namespace {

// The content of one file as the MIME database asks for it: read only when
// the database opens the device, which it does only where the name matches no
// pattern or several; the bytes are the file's head, read once for every
// reader of the file (platform::FileContent).
class ContentOnDemand final : public QIODevice
{
public:
    explicit ContentOnDemand(platform::FileContent &content) : m_content(content) { }

    // Whether the database asked for the content.
    bool wasAsked() const { return m_asked; }

    // Gives the bytes worked out already (null: the content cannot be read).
    void supply(const QByteArray *bytes)
    {
        m_prepared = true;
        m_readable = bytes != nullptr;
        if (m_readable)
            m_data = *bytes;
    }

    // Reads the content before the database is asked: the database holds a
    // lock shared by every thread while it reads, and a read may wait long
    // on a network file system.
    void prepare()
    {
        if (m_prepared)
            return;
        m_prepared = true;
        const QByteArray *head = m_content.head();
        m_readable = head != nullptr;
        // Only the bytes the database needs to reach its answer.
        if (m_readable)
            m_data = platform::MimeMagic::system().bytesFor(*head);
    }

    bool isSequential() const override { return true; }
    bool open(OpenMode mode) override
    {
        m_asked = true;
        m_at = 0;
        prepare();
        if (!m_readable)
            return false;
        return QIODevice::open(mode);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_at);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    platform::FileContent &m_content;
    QByteArray m_data;
    qint64 m_at = 0;
    bool m_asked = false;
    bool m_prepared = false;
    bool m_readable = false;
};

// The database's type for what is not a regular file, as it names them when
// it looks at a path, from the mode the look-up saw; empty for a regular file.
QString specialFileType(const FileObject &file)
{
    switch (file.mode & S_IFMT) {
    case S_IFCHR:
        return QStringLiteral("inode/chardevice");
    case S_IFBLK:
        return QStringLiteral("inode/blockdevice");
    case S_IFIFO:
        return QStringLiteral("inode/fifo");
    case S_IFSOCK:
        return QStringLiteral("inode/socket");
    case S_IFDIR:
        return QStringLiteral("inode/directory");
    default:
        return {};
    }
}

} // namespace

QString FileService::Private::typeOf(const FileObject &file, platform::FileContent &fileContent)
{
    using Kind = NameVerdict::Kind;
    if (!globsLoaded) {
        globs = platform::MimeGlobs::fromSystem();
        emptyNameMatchesNothing = mimeDb.mimeTypesForFileName(QString()).isEmpty();
        globsLoaded = true;
    }
    const QString &name = file.name;
    // The database opens the content only where the name leaves the type open.
    // Then all it sees of the content is the bytes the matcher gives it, which
    // are settled by the first rule that matches (or, where none does, by
    // whether the content is text): for one name, its answer follows from
    // that, and is kept in the name's verdict. Each file's own bytes are
    // still read and matched.
    auto weigh = [&](const QString &asName, NameVerdict *verdict = nullptr) {
        enum ContentOutcome { NotKept = -100, Unreadable = -4, Empty = -3, TextNoRule = -2, BinaryNoRule = -1 };
        const QByteArray *head = fileContent.head();
        const platform::MimeMagic &magic = platform::MimeMagic::system();
        platform::MimeMagic::Sample sample;
        int outcome = NotKept;
        if (head == nullptr) {
            outcome = Unreadable;
        } else if (head->isEmpty()) {
            outcome = Empty;
        } else if (magic.isUsable()) {
            sample = magic.sampleOf(*head);
            if (sample.rule < 0)
                outcome = sample.text ? TextNoRule : BinaryNoRule;
            else if (sample.priority > 0)
                outcome = sample.rule;
        } else {
            sample.bytes = *head;
        }
        if (verdict != nullptr && outcome != NotKept) {
            const auto kept = verdict->byContent.constFind(outcome);
            if (kept != verdict->byContent.constEnd())
                return *kept;
        }
        ContentOnDemand content(fileContent);
        content.supply(head == nullptr ? nullptr : head->isEmpty() ? head : &sample.bytes);
        QString type = mimeDb.mimeTypeForFileNameAndData(asName, &content).name();
        if (verdict != nullptr && outcome != NotKept)
            verdict->byContent.insert(outcome, type);
        return type;
    };
    auto weighWithoutPattern = [&] {
        if (!emptyNameMatchesNothing)
            return weigh(name);
        // No pattern matches the name: the content alone decides, and the
        // content rules give the database's answer without asking it (and
        // without waiting for its lock).
        if (const QByteArray *head = fileContent.head()) {
            const QString byContent = platform::MimeMagic::system().typeOfUnnamed(*head);
            if (!byContent.isEmpty())
                return byContent;
        }
        return weigh(QString());
    };
    // A name without a dot that no pattern beyond "*.ext" can match matches none.
    if (globs.isUsable() && !name.contains(u'.') && !globs.mayMatchBeyondExtension(name))
        return weighWithoutPattern();

    // What the name decides is kept, so that the database is asked about a
    // name only once. The key must not change an answer: names that only
    // "*.ext" patterns can match are kept per extension (in its own case:
    // "*.C" and "*.c" differ); every other name ("CMakeLists.txt",
    // "README.Debian", "b.tar.gz", "Makefile") is kept whole.
    const QString extension = globs.extensionKey(name);
    QHash<QString, NameVerdict> &cache = extension.isEmpty() ? verdictByName : verdictByExtension;
    const QString &key = extension.isEmpty() ? name : extension;
    auto it = cache.find(key);
    if (it != cache.end()) {
        switch (it->kind) {
        case Kind::ByName:
            return it->type;
        case Kind::NoPattern:
            return weighWithoutPattern();
        case Kind::Weighed:
            return weigh(name, &*it);
        }
    }
    ContentOnDemand content(fileContent);
    const QString type = mimeDb.mimeTypeForFileNameAndData(name, &content).name();
    NameVerdict verdict;
    if (!content.wasAsked())
        verdict.type = type;
    else
        verdict.kind = mimeDb.mimeTypesForFileName(name).isEmpty() ? Kind::NoPattern : Kind::Weighed;
    if (cache.size() >= 65536)
        cache.clear();
    cache.insert(key, verdict);
    return type;
}

FileType FileService::type(const FileObject &file)
{
    platform::FileContent content(file);
    return type(file, content);
}

FileType FileService::type(const FileObject &file, platform::FileContent &content)
{
    QString name;
    if (!file.isRegular)
        name = specialFileType(file);
    if (name.isEmpty()) {
        name = d->typeOf(file, content);
        content.throwIfFailed();
    }
    QString description = d->description(name);
    return FileType{std::move(name), std::move(description)};
}

QString FileService::Private::description(const QString &type)
{
    auto it = descriptionByType.constFind(type);
    if (it == descriptionByType.constEnd())
        it = descriptionByType.insert(type, mimeDb.mimeTypeForName(type).comment());
    return *it;
}

QString FileService::extensionName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1);
}

QString FileService::fileVersion(const FileObject &file)
{
    platform::FileContent content(file);
    return fileVersion(file, content);
}

QString FileService::fileVersion(const FileObject &file, platform::FileContent &content)
{
    // Too small for the headers, or no image: the head says so without a parse.
    if (!file.isRegular || file.size < 64)
        return {};
    const QByteArray *head = content.head();
    content.throwIfFailed();
    if (head == nullptr || !head->startsWith("MZ"))
        return {};
    QString version = platform::PeVersion::read(file.size, [&content](uint64_t offset, void *buffer, size_t length) {
        return content.readAt(offset, buffer, length);
    });
    content.throwIfFailed();
    return version;
}

QString FileService::fileVersion(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    struct statx st
    { };
    const QByteArray native = platform::encodeFileName(platform::absolutePath(path));
    if (::statx(AT_FDCWD, native.constData(), AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_UID | STATX_SIZE | STATX_INO | STATX_MNT_ID, &st)
                != 0
        || !S_ISREG(st.stx_mode))
        return {};
    FileObject file;
    file.path = platform::decodeFileName(native);
    file.isRegular = true;
    file.size = st.stx_size;
    file.inode = st.stx_ino;
    file.devMajor = st.stx_dev_major;
    file.devMinor = st.stx_dev_minor;
    file.ownerUid = st.stx_uid;
    if (st.stx_mask & STATX_MNT_ID)
        file.mountId = st.stx_mnt_id;
    return fileVersion(file);
}

} // namespace qf
