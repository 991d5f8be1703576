#include "platform/FileLookup.h"

#include "base/Failure.h"
#include "platform/ContentOpen.h"
#include "platform/DosAttributes.h"
#include "platform/FileContent.h"
#include "platform/FileNames.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qf::platform {

namespace {

constexpr unsigned StatxRequest = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;

FileTime fileTime(const struct statx_timestamp &ts)
{
    return FileTime{ts.tv_sec, ts.tv_nsec, true};
}

// What one pass over a path finds: whether it has an empty component (two
// slashes in a row, or a slash at the end), a "." or a ".." one.
struct PathSteps
{
    bool empty = false;
    bool dot = false;
    bool parent = false;
};

PathSteps stepsOf(QStringView path)
{
    PathSteps steps;
    const char16_t *const p = path.utf16();
    const qsizetype size = path.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && p[i] != u'/')
            continue;
        const qsizetype length = i - start;
        if (length == 0)
            steps.empty = steps.empty || start > 0;
        else if (length == 1 && p[start] == u'.')
            steps.dot = true;
        else if (length == 2 && p[start] == u'.' && p[start + 1] == u'.')
            steps.parent = true;
        start = i + 1;
    }
    return steps;
}

// QDir::cleanPath, without its copy for a path that is clean already (the
// common case: the paths a scan or a list gives); `steps` are the path's own.
QString cleanPath(const QString &absolute, const PathSteps &steps)
{
    if (absolute.startsWith(u'/') && absolute.size() > 1 && !steps.empty && !steps.dot && !steps.parent)
        return absolute;
    return QDir::cleanPath(absolute);
}

// The clean, absolute form of a path that the system found: the lexical
// clean-up where it names the same entry, else the folder the system reached
// (links and ".." resolved) joined with the last name.
QString shownPath(const QString &absolute, const struct statx &seen)
{
    const PathSteps steps = stepsOf(absolute);
    const QString cleaned = cleanPath(absolute, steps);
    if (!steps.parent)
        return cleaned;
    struct statx again
    { };
    if (::statx(AT_FDCWD, encodeFileName(cleaned).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO, &again)
                == 0
        && again.stx_ino == seen.stx_ino && again.stx_dev_major == seen.stx_dev_major
        && again.stx_dev_minor == seen.stx_dev_minor)
        return cleaned;
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QByteArray folder = slash <= 0 ? QByteArray("/") : encodeFileName(absolute.left(slash));
    char *resolved = ::realpath(folder.constData(), nullptr);
    if (resolved == nullptr)
        return cleaned;
    QString result = decodeFileName(resolved);
    ::free(resolved);
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result + absolute.mid(slash + 1);
}

// A folder whose path is longer than the system takes in one call, opened
// a stretch of whole components at a time: each stretch is resolved from the
// folder the one before reached, as the system resolves a path itself.
FileDescriptor openLongFolder(const QByteArray &path)
{
    constexpr qsizetype Stretch = PATH_MAX / 2;
    FileDescriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
        // Longer than the system takes in one call: one name at a time, as
        // below. Not in this kernel, or refused by a system-call filter: so
        // from now on.
        if (errno != ENAMETOOLONG) {
            if (errno != ENOSYS && errno != EPERM)
                return -1;
            openat2Missing.store(true, std::memory_order_relaxed);
        }
    }
    FileDescriptor at(::fcntl(top, F_DUPFD_CLOEXEC, 0));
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

int FileLookup::folderFor(QByteArrayView folderPath, qsizetype beneath)
{
    if (beneath >= folderPath.size())
        beneath = 0; // the folder the user named itself
    if (const int held = m_folder.reuse(folderPath, beneath); held >= 0)
        return held;
    const QByteArray path = folderPath.toByteArray();
    m_remoteKnown = false;
    m_folderIsPrivate = false;
    m_folderOpensFiles = false;
    FileDescriptor folder;
    if (beneath > 0) {
        // The folder the user named is reached through links, as the system
        // resolves them; below it, the folders a scan found, without them.
        const QByteArray top = path.left(beneath > 1 ? beneath - 1 : beneath);
        FileDescriptor root(::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.isOpen() && errno == ENAMETOOLONG)
            root = openLongFolder(top);
        folder.reset(root.isOpen() ? openFolderBeneath(root.get(), path.mid(beneath)) : -1);
        if (!folder.isOpen()) {
            const int error = errno;
            m_folder.forget();
            errno = error;
            return -1;
        }
    } else {
        folder.reset(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen() && errno == ENAMETOOLONG)
            folder = openLongFolder(path);
    }
    m_folder.hold(path, beneath, std::move(folder));
    struct statx st
    { };
    if (m_folder.isOpen()
        && ::statx(m_folder.get(), "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT,
                   STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &st)
                   == 0) {
        static const uid_t me = ::geteuid();
        // A server, or a FUSE daemon, may change anything at any time
        // whatever the folder's mode says.
        m_folderIsPrivate = S_ISDIR(st.stx_mode) && (st.stx_uid == 0 || st.stx_uid == me)
                            && (st.stx_mode & (S_IWGRP | S_IWOTH)) == 0 && !isRemote(st.stx_mnt_id, st.stx_mask);
        const MountEntry *mount = m_folderIsPrivate ? m_mounts.byId(st.stx_mnt_id) : nullptr;
        m_folderOpensFiles = mount != nullptr && !isKernelFileSystem(mount->fsType);
        m_folderOwner = st.stx_uid;
    }
    return m_folder.isOpen() ? m_folder.get() : AT_FDCWD;
}

bool FileLookup::isRemote(uint64_t mountId, uint32_t statxMask) const
{
    if (!(statxMask & STATX_MNT_ID))
        return true;
    // The files of one folder are mostly on its mount: the last answer is
    // kept while the folder is held.
    if (m_remoteKnown && m_remoteMountId == mountId)
        return m_remoteAnswer;
    const MountEntry *mount = m_mounts.byId(mountId);
    m_remoteAnswer = mount == nullptr || isRemoteFileSystem(mount->fsType);
    m_remoteMountId = mountId;
    m_remoteKnown = true;
    return m_remoteAnswer;
}

void fillFromStatx(FileObject &file, const struct statx &st)
{
    file.isRegular = S_ISREG(st.stx_mode);
    file.size = st.stx_size;
    file.accessed = fileTime(st.stx_atime);
    file.modified = fileTime(st.stx_mtime);
    file.changed = fileTime(st.stx_ctime);
    file.inode = st.stx_ino;
    file.mode = st.stx_mode;
    file.ownerUid = st.stx_uid;
    file.groupGid = st.stx_gid;
    file.links = st.stx_nlink;
    file.devMajor = st.stx_dev_major;
    file.devMinor = st.stx_dev_minor;
    if (st.stx_mask & STATX_MNT_ID)
        file.mountId = st.stx_mnt_id;
}

FileLookup::FileLookup(MountTable &mounts) : m_mounts(mounts), m_procAvailable(::access("/proc/self/fd", X_OK) == 0) { }

void FileLookup::forgetLast()
{
    m_entryPath.clear();
    m_handlePath.clear();
    m_entryHandle.reset();
    m_targetHandle.reset();
    m_handleReadable = false;
}

// Below the folder a scan started from, no link is followed (only the last
// name is judged by what it names, as the scan judged it): how many leading
// bytes of `native` name that folder; 0 for a path as the user named it. The
// files of one scan come together: its folder's native form is kept.
qsizetype FileLookup::beneathLength(const QString &path, const QByteArray &native, qsizetype scanRootLength)
{
    if (scanRootLength <= 0 || scanRootLength >= path.size() || path.at(scanRootLength - 1) != u'/')
        return 0;
    const QStringView root = QStringView(path).left(scanRootLength);
    if (root != m_scanRoot) {
        m_scanRoot = root.toString();
        m_scanRootNative = encodeFileName(absolutePath(m_scanRoot, m_currentFolder));
    }
    return m_scanRootNative.endsWith('/') && native.startsWith(m_scanRootNative) ? m_scanRootNative.size() : 0;
}

QString FileLookup::absolute(const QString &path)
{
    if (m_currentFolder.isEmpty() && !path.isEmpty() && !path.startsWith(u'/'))
        m_currentFolder = currentFolder();
    return absolutePath(path, m_currentFolder);
}

// The file is asked for by its name in its folder, opened once for the files
// that follow in it: on a file system whose every request waits on a server,
// walking the whole path again for each file costs a request per folder
// level. Where the folder cannot be opened, the whole path is asked for, so
// that the failure is the one the path gives.
FileLookup::Asked FileLookup::askedFor(const QByteArray &native, qsizetype beneath)
{
    const qsizetype slash = native.lastIndexOf('/');
    Asked asked{AT_FDCWD, native, native.mid(slash + 1)};
    if (!asked.lastName.isEmpty() && asked.lastName != "." && asked.lastName != "..") {
        const QByteArrayView folderPath = slash <= 0 ? QByteArrayView("/") : QByteArrayView(native).first(slash);
        asked.base = folderFor(folderPath, beneath > 0 && slash >= beneath ? beneath : 0);
        if (asked.base == -1)
            throw Failure::fromErrno(errno);
        if (asked.base != AT_FDCWD)
            asked.name = asked.lastName;
    } else if (beneath > 0) {
        throw Failure::fromErrno(ENOENT);
    }
    return asked;
}

// The entry is held while its facts are taken, so that all of them come from
// the one inode the look-up reached, whatever the name means by then. Returns
// whether it is a link; `target` is then what it names.
bool FileLookup::holdEntry(const Asked &asked, struct statx &link, struct statx &target)
{
    m_entryHandle.reset(::openat(asked.base, asked.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!m_entryHandle.isOpen())
        throw Failure::fromErrno(errno);
    if (::statx(m_entryHandle.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxRequest, &link)
        != 0)
        throw Failure::fromErrno(errno);
    if (!S_ISLNK(link.stx_mode))
        return false;
    // A link is judged by what it points to; a dangling or looping link names no file.
    m_targetHandle.reset(::openat(asked.base, asked.name.constData(), O_PATH | O_CLOEXEC));
    if (!m_targetHandle.isOpen()
        || ::statx(m_targetHandle.get(), "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, StatxRequest, &target) != 0)
        throw Failure::fromErrno(errno);
    return true;
}

// A file seen as a regular file where it was listed (getFile's
// `listedRegular`), in a folder only this user and root can change
// (EntryPlace::privateFolder): opened for reading by its name (O_NOFOLLOW, so
// a link put in its place is not followed; O_NONBLOCK, so a FIFO cannot hang
// the open), and held so. Every fact of it, its stored attributes and content
// included, then comes through that one descriptor. Anything but a regular
// file found there now is let go (false), to be held as any entry is; so is a
// file this user may not read.
bool FileLookup::openListed(const Asked &asked, struct statx &st)
{
    FileDescriptor file(openEntryForContent(asked.base, asked.name.constData(), m_folderOwner));
    if (!file.isOpen() || ::statx(file.get(), "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, StatxRequest, &st) != 0
        || !S_ISREG(st.stx_mode))
        return false;
    // Opened as the folder's owner may open it; the file's own owner may
    // keep its reads from changing its access time too.
    if (mayAskNoAtime(st.stx_uid) && !mayAskNoAtime(m_folderOwner))
        ::fcntl(file.get(), F_SETFL, O_NONBLOCK | O_NOATIME);
    m_entryHandle = std::move(file);
    m_handleReadable = true;
    return true;
}

// Stored attributes are read of the held entry, through its link in /proc.
// Without /proc they are asked for by name in the open folder (getxattrat), or
// by path where the kernel lacks that call: the path goes through the open
// folder (the /proc link names that very folder) where the whole path would
// cost a request per level or is longer than the system takes; on a local
// disk the whole path is the cheaper walk. `viaFolder` is that path.
uint32_t FileLookup::attributesOf(const FileObject &file, const Asked &asked, const QByteArray &native,
                                  const struct statx &link, const struct statx *target, QByteArray &viaFolder) const
{
    const bool throughFolder = asked.base != AT_FDCWD && m_procAvailable
                               && (native.size() >= PATH_MAX || isRemote(link.stx_mnt_id, link.stx_mask));
    viaFolder = throughFolder ? "/proc/self/fd/" + QByteArray::number(asked.base) + '/' + asked.lastName : native;
    EntryPlace place;
    place.path = viaFolder;
    if (asked.base != AT_FDCWD) {
        place.folder = asked.base;
        place.name = asked.lastName;
    }
    if (m_procAvailable || m_handleReadable) {
        place.entryHandle = m_entryHandle.get();
        place.handleReadable = m_handleReadable;
    }
    return computeAttributes(place, file.name, link, target, false) & 0xff;
}

FileTime FileLookup::creationTime(const struct statx &st, const QByteArray &viaFolder) const
{
    if (st.stx_mask & STATX_BTIME)
        return fileTime(st.stx_btime);
    if (m_procAvailable)
        return storedCreationTimeOf(fileHandle(), attributeSourceOf(st.stx_dev_major, st.stx_dev_minor, fileHandle()));
    return storedCreationTime(viaFolder.constData(),
                              attributeSourceFor(st.stx_dev_major, st.stx_dev_minor, viaFolder.constData()));
}

FileObject FileLookup::getFile(const QString &path, qsizetype scanRootLength, bool listedRegular)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw Failure::fromErrno(ENOENT);
    forgetLast();
    // The system is asked about the path as given: cleaned lexically,
    // "file/../x" or "link/../x" could name a file the system never reaches.
    // A name whose bytes are not UTF-8 holds them escaped: its native form
    // gives back those very bytes.
    const QString absolutePath = absolute(path);
    const QByteArray native = encodeFileName(absolutePath);
    const qsizetype beneath = beneathLength(path, native, scanRootLength);
    const Asked asked = askedFor(native, beneath);
    struct statx link
    { };
    struct statx target
    { };
    FileObject f;
    const bool opened = listedRegular && asked.base != AT_FDCWD && m_folderOpensFiles && openListed(asked, link);
    f.isSymlink = !opened && holdEntry(asked, link, target);
    const struct statx &st = f.isSymlink ? target : link;
    if (S_ISDIR(st.stx_mode))
        throw Failure(FailureCode::FileNotFound, QStringLiteral("File not found"));
    // "name/" asks for a folder; the lexical clean-up must not turn it into the file.
    if (path.endsWith(QLatin1Char('/')))
        throw Failure::fromErrno(ENOTDIR);

    f.path = shownPath(absolutePath, link);
    f.name = lastComponent(f.path);
    fillFromStatx(f, st);
    QByteArray viaFolder;
    f.attributes = attributesOf(f, asked, native, link, f.isSymlink ? &target : nullptr, viaFolder);
    f.created = creationTime(st, viaFolder);
    if (!m_procAvailable) {
        // Nothing leads to the held inode itself: what was read by name is
        // kept only where the name still means that inode.
        struct statx again
        { };
        if (::statx(asked.base, asked.name.constData(), AT_NO_AUTOMOUNT, STATX_INO, &again) != 0
            || again.stx_ino != st.stx_ino || again.stx_dev_major != st.stx_dev_major
            || again.stx_dev_minor != st.stx_dev_minor)
            throw Failure::fromErrno(ESTALE);
    }
    if (asked.base != AT_FDCWD) {
        m_entryPath = f.path;
        m_entryName = asked.lastName;
    }
    m_handlePath = f.path;
    return f;
}

FileObject FileLookup::foundFile(const QString &path, qsizetype scanRootLength)
{
    const QString absolutePath = absolute(path);
    const PathSteps steps = stepsOf(absolutePath);
    if (path.isEmpty() || path.contains(QChar(0)) || path.endsWith(QLatin1Char('/')) || steps.parent)
        return getFile(path, scanRootLength);
    forgetLast();
    FileObject f;
    f.path = cleanPath(absolutePath, steps);
    f.name = lastComponent(f.path);
    return f;
}

EntryPlace FileLookup::entryOf(const FileObject &file) const
{
    EntryPlace place;
    if (!m_handlePath.isEmpty() && file.path == m_handlePath && (m_procAvailable || m_handleReadable)) {
        place.fileHandle = fileHandle();
        place.handleReadable = m_handleReadable;
    }
    if (m_entryPath.isEmpty() || !m_folder.isOpen() || file.path != m_entryPath)
        return place;
    place.folder = m_folder.get();
    place.name = m_entryName;
    place.privateFolder = m_folderIsPrivate;
    return place;
}

QByteArray FileLookup::linkTargetOf(const FileObject &file) const
{
    if (!file.isSymlink || m_handlePath.isEmpty() || file.path != m_handlePath || !m_entryHandle.isOpen())
        throw Failure::fromErrno(EINVAL);
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(m_entryHandle.get(), "", target.data(), size_t(target.size()));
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

} // namespace qf::platform
