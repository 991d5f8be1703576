/*
 * Implements AtomicFile. open() looks at what the path names and picks a route: openNew() for a
 * missing file, openReplacement() for a regular file, openDirect() for a character device or FIFO.
 * The first two create a temporary file in the target's folder through createTemporary(); the
 * caller writes it through device() or temporaryPath(), and commit() syncs it and links or renames
 * it onto the target's name. The direct route writes the descriptor itself, staging into a private
 * file that commit() copies over when temporaryPath() was asked for. open() comes first, since
 * temporaryPath() and commit() throw when not open; discard(), also run by the destructor, removes
 * any named temporary left.
 */
#include "platform/AtomicFile.h"

#include "base/Failure.h"
#include "platform/FileNames.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QRandomGenerator>

#include <atomic>
#include <cctype>
#include <cerrno>

#include <dirent.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::platform {

namespace {

// Used only for new files; a replacement is created with PrivateMode and then given the replaced
// file's bits.
constexpr unsigned NewFileMode = 0666; // less the umask, as the system applies it
constexpr unsigned PrivateMode = 0600;
// Random names are tried this many times before failing with EEXIST; each name draws six of 62
// characters.
constexpr int NameAttempts = 100;
// 65536 bytes per block when copying the staging file to a FIFO or device.
constexpr qsizetype CopyBlock = 1 << 16;

// Text before the last slash: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// With no slash, lastIndexOf gives -1 and the whole path is the name; a path ending in a slash
// gives an empty name, which openNew() refuses.
QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// ".name.XXXXXX": hidden, and never the target's own name.
QByteArray temporaryName(const QByteArray &forName)
{
    // sizeof counts the terminating zero, hence the - 1, so bounded() draws only from the 62
    // letters and digits.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, '\0');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return '.' + forName + '.' + suffix;
}

// Reaches an open descriptor by path: used to give an unnamed file a name and to learn where a
// link led.
QByteArray descriptorPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

// Device and inode identify a file whatever name or link leads to it.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::atomic<bool> unnamedFilesAllowed{true};

// Whether `name` is one temporaryName() makes for `forName`.
bool isTemporaryName(const char *name, const QByteArray &forName)
{
    // Example: for "r.xlsx" the prefix ".r.xlsx." is 8 long, so a match has 14 characters, the
    // last six letters or digits.
    const QByteArrayView n(name);
    const qsizetype prefix = forName.size() + 2;
    if (n.size() != prefix + 6 || !n.startsWith('.') || n.sliced(1, forName.size()) != forName
        || n.at(prefix - 1) != '.')
        return false;
    for (const char c : n.sliced(prefix)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Removes the temporary files of earlier writers of `forName` in the folder
// that were killed before they could (on file systems without unnamed
// files). A live writer holds a lock on its file, so only files nobody
// holds are removed, and only regular files of this user.
void removeLeftovers(int folder, const QByteArray &forName)
{
    DIR *dir = openEntries(folder);
    if (dir == nullptr)
        return;
    const uid_t self = ::geteuid();
    while (const struct dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, forName))
            continue;
        struct stat seen;
        // Checked without following links, so a link, a non-regular file or another user's file of
        // a matching name is left alone.
        if (::fstatat(folder, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)
            || seen.st_uid != self)
            continue;
        // The file is opened without following links and compared with what fstatat saw, so the
        // descriptor is the very file that passed the checks.
        const FileDescriptor file(
                ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, seen))
            continue;
        // A live writer holds LOCK_EX on its temporary, so a lock that cannot be taken at once
        // means the file is in use.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat now;
        // Rechecked after locking: the name must still lead to the locked file, so a file that
        // took the name meanwhile is not unlinked.
        if (::fstatat(folder, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, seen))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

Failure replacedMeanwhile()
{
    // Thrown where the path no longer names the file first looked at.
    return Failure(FailureCode::PathFileAccessError, QStringLiteral("The file was replaced while it was being opened"));
}

} // namespace

AtomicFile::AtomicFile(const QString &path, bool namedTemporary) : m_path(path), m_namedTemporary(namedTemporary) { }

AtomicFile::~AtomicFile()
{
    discard();
}

// m_open is set only once a route has succeeded, so a throw leaves the object unopened.
void AtomicFile::open()
{
    QByteArray native;
    // A path that cannot be encoded for the system is reported as not found.
    if (!toNativePath(m_path, native))
        throw Failure::fromErrno(ENOENT);
    // O_PATH opens nothing for reading or writing: the system only resolves
    // the path, links included, and says what is there.
    const FileDescriptor target(::open(native.constData(), O_PATH | O_CLOEXEC));
    if (!target.isOpen()) {
        const int error = errno;
        struct stat own;
        // lstat tells a dangling or looping link apart from a plain missing file.
        const bool isLink = ::lstat(native.constData(), &own) == 0 && S_ISLNK(own.st_mode);
        // A link that leads nowhere names no file the user meant: writing
        // through it would create a file somewhere the link chose.
        if (isLink && error == ENOENT)
            throw Failure(FailureCode::PathFileAccessError,
                          QStringLiteral("The symbolic link %1 leads to no existing file").arg(m_path));
        if (isLink && error == ELOOP)
            throw Failure(FailureCode::PathFileAccessError,
                          QStringLiteral("The symbolic link %1 leads around in a loop").arg(m_path));
        // Only a missing file goes on to be created; any other error is thrown with the system's
        // text.
        if (error != ENOENT)
            throw Failure::fromErrno(error);
        openNew(native);
        m_open = true;
        return;
    }
    struct stat st;
    if (::fstat(target.get(), &st) != 0)
        throw Failure::fromErrno(errno);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // Device and inode let openDirect() check that its second open reached the same file.
        openDirect(native, st.st_dev, st.st_ino);
        m_open = true;
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("Not a regular file"));
    if (::access(native.constData(), W_OK) != 0)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("Existing file %1 is not writable").arg(m_path));
    if (S_ISDIR(st.st_mode))
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("Filename refers to a directory"));
    openReplacement(native, target.get());
    m_open = true;
}

void AtomicFile::openDirect(const QByteArray &native, uint64_t device, uint64_t inode)
{
    // Without waiting: a FIFO nobody reads fails here (ENXIO).
    m_direct.reset(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!m_direct.isOpen())
        throw Failure::fromErrno(errno);
    struct stat st;
    if (::fstat(m_direct.get(), &st) != 0)
        throw Failure::fromErrno(errno);
    // The path was opened again, so it may name another file by now; a different device or inode
    // ends the open.
    if (uint64_t(st.st_dev) != device || uint64_t(st.st_ino) != inode)
        throw replacedMeanwhile();
    // From here on a write waits for a slow reader, as writes to a pipe do.
    const int flags = ::fcntl(m_direct.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(m_direct.get(), F_SETFL, flags & ~O_NONBLOCK);
    m_device.openDescriptor(m_direct.get());
}

void AtomicFile::openReplacement(const QByteArray &native, int targetFd)
{
    struct stat st;
    if (::fstat(targetFd, &st) != 0)
        throw Failure::fromErrno(errno);
    // The path names the file itself unless a link led there; then the
    // system tells where it went.
    QByteArray resolved = native;
    struct stat own;
    // When lstat of the path differs from the opened file, a link led there, and /proc gives the
    // resolved path. The temporary then goes beside the real file, so the rename replaces that
    // file and the link stays.
    if (::lstat(native.constData(), &own) != 0 || !sameFile(own, st)) {
        char buffer[4097];
        const ssize_t n = ::readlink(descriptorPath(targetFd).constData(), buffer, sizeof buffer);
        if (n < 0)
            throw Failure::fromErrno(errno);
        // readlink does not report truncation, so a result filling the whole buffer counts as too
        // long.
        if (size_t(n) == sizeof buffer)
            throw Failure::fromErrno(ENAMETOOLONG);
        resolved = QByteArray(buffer, n);
    }
    m_targetName = nameOf(resolved);
    m_temporary.folderPath = folderOf(resolved);
    m_temporary.folder.reset(::open(m_temporary.folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_temporary.folder.isOpen())
        throw Failure::fromErrno(errno);
    struct stat there;
    // The name in the resolved folder must still lead to the file first opened; otherwise the
    // rename at commit would replace another file.
    if (::fstatat(m_temporary.folder.get(), m_targetName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(there, st))
        throw replacedMeanwhile();
    createTemporary(m_temporary, m_targetName, PrivateMode);
    // As far as the file system keeps permission bits at all.
    ::fchmod(m_temporary.file.get(), st.st_mode & 0777);
    m_device.openDescriptor(m_temporary.file.get(), true);
}

void AtomicFile::openNew(const QByteArray &native)
{
    m_targetName = nameOf(native);
    // A path ending in "/", "." or ".." names no file to create; EISDIR reports it as a folder.
    if (m_targetName.isEmpty() || m_targetName == "." || m_targetName == "..")
        throw Failure::fromErrno(EISDIR);
    m_temporary.folderPath = folderOf(native);
    m_temporary.folder.reset(::open(m_temporary.folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_temporary.folder.isOpen())
        throw Failure::fromErrno(errno);
    createTemporary(m_temporary, m_targetName, NewFileMode);
    m_device.openDescriptor(m_temporary.file.get(), true);
}

void AtomicFile::createTemporary(Temporary &temporary, const QByteArray &forName, unsigned mode) const
{
    // Unnamed files are tried only when neither this object nor the process-wide switch asks for
    // names. The three errno values below fall back to a named file.
    if (!m_namedTemporary && unnamedFilesAllowed.load(std::memory_order_relaxed)) {
        temporary.file.reset(::openat(temporary.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (temporary.file.isOpen()) {
            // Locked while it lives: a name given to it at commit is then
            // never taken for a leftover.
            ::flock(temporary.file.get(), LOCK_EX | LOCK_NB);
            return;
        }
        // File systems without unnamed files say so in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw Failure::fromErrno(errno);
    }
    removeLeftovers(temporary.folder.get(), forName);
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QByteArray name = temporaryName(forName);
        temporary.file.reset(
                ::openat(temporary.folder.get(), name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
        if (temporary.file.isOpen()) {
            ::flock(temporary.file.get(), LOCK_EX | LOCK_NB);
            temporary.name = name;
            return;
        }
        if (errno != EEXIST)
            throw Failure::fromErrno(errno);
    }
    throw Failure::fromErrno(EEXIST);
}

QString AtomicFile::pathOf(const Temporary &temporary)
{
    // An unnamed file is reachable by name only through its /proc descriptor path.
    if (temporary.name.isEmpty())
        return decodeFileName(descriptorPath(temporary.file.get()));
    return decodeFileName(temporary.folderPath + '/' + temporary.name);
}

QString AtomicFile::temporaryPath()
{
    if (!m_open)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("File not open"));
    if (!m_direct.isOpen())
        return pathOf(m_temporary);
    // The staging file is made on the first call only, in the system's temporary folder; later
    // calls return its same path.
    if (!m_staging.file.isOpen()) {
        m_staging.folderPath = encodeFileName(QDir::tempPath());
        m_staging.folder.reset(::open(m_staging.folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_staging.folder.isOpen())
            throw Failure::fromErrno(errno);
        createTemporary(m_staging, QByteArrayLiteral("quillfacet-output"), PrivateMode);
    }
    return pathOf(m_staging);
}

QString AtomicFile::temporaryFolder()
{
    // Called for its effects: it throws when not open and creates the staging file if needed.
    temporaryPath();
    return decodeFileName(m_direct.isOpen() ? m_staging.folderPath : m_temporary.folderPath);
}

void AtomicFile::copyStagingToDevice()
{
    QByteArray buffer(CopyBlock, Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        // Reads at an explicit offset from 0, advancing by each block; a zero-byte read ends the
        // copy.
        const ReadResult got = readFully(m_staging.file.get(), buffer.data(), buffer.size(), offset);
        if (got.error != 0)
            throw Failure::fromErrno(got.error);
        if (got.bytes == 0)
            return;
        // A short write counts as a failure, reported with the device's own error text.
        if (m_device.write(buffer.constData(), got.bytes) != got.bytes)
            throw Failure(FailureCode::PathFileAccessError, m_device.errorString());
        offset += got.bytes;
    }
}

void AtomicFile::commit()
{
    if (!m_open)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("File not open"));
    if (m_direct.isOpen()) {
        if (m_staging.file.isOpen())
            copyStagingToDevice();
        m_device.close();
        // release() hands the descriptor over so it is closed once, here, where a close error can
        // still be thrown.
        if (::close(m_direct.release()) != 0)
            throw Failure::fromErrno(errno);
        discard();
        return;
    }
    m_device.close();
    const int fd = m_temporary.file.get();
    if (::fdatasync(fd) != 0)
        throw Failure::fromErrno(errno);
    const int folder = m_temporary.folder.get();
    if (m_temporary.name.isEmpty()) {
        // An unnamed file takes the target's name directly when there is no
        // file of that name; otherwise a name of its own first, and the
        // rename below puts it in place in one step.
        const QByteArray self = descriptorPath(fd);
        // With AT_SYMLINK_FOLLOW, linking the /proc path names the unnamed file itself. It fails
        // when the target exists, and the loop then names the file beside it.
        if (::linkat(AT_FDCWD, self.constData(), folder, m_targetName.constData(), AT_SYMLINK_FOLLOW) == 0) {
            // Already in place: nothing is left to rename, and closing the descriptor keeps the
            // named file.
            m_temporary.file.reset();
            m_open = false;
            return;
        }
        for (int attempt = 0; attempt < NameAttempts && m_temporary.name.isEmpty(); ++attempt) {
            const QByteArray name = temporaryName(m_targetName);
            if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_temporary.name = name;
            else if (errno != EEXIST)
                throw Failure::fromErrno(errno);
        }
        if (m_temporary.name.isEmpty())
            throw Failure::fromErrno(EEXIST);
    }
    // Within one folder the rename replaces the target in one step; on failure the temporary keeps
    // its name and discard() removes it.
    if (::renameat(folder, m_temporary.name.constData(), folder, m_targetName.constData()) != 0)
        throw Failure::fromErrno(errno);
    // Cleared at once so that discard(), run later by the destructor, does not unlink the name
    // that is now the target.
    m_temporary.name.clear();
    m_temporary.file.reset();
    m_open = false;
}

void AtomicFile::remove(Temporary &temporary)
{
    // Only a named temporary needs unlinking; an unnamed one is gone once reset() closes its
    // descriptor.
    if (!temporary.name.isEmpty() && temporary.folder.isOpen())
        ::unlinkat(temporary.folder.get(), temporary.name.constData(), 0);
    temporary.name.clear();
    temporary.file.reset();
}

void AtomicFile::discard()
{
    m_device.close();
    remove(m_temporary);
    remove(m_staging);
    m_direct.reset();
    m_open = false;
}

void AtomicFile::setUnnamedFiles(bool allowed)
{
    // Applies to the next createTemporary() of any AtomicFile; files already open keep their kind.
    unnamedFilesAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace qf::platform
