#include "platform/FileService.h"

#include "base/Failure.h"
#include "platform/ContentOpen.h"
#include "platform/DosAttributes.h"
#include "platform/FileDescriptor.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/PeVersion.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qf {

namespace {

constexpr unsigned StatxRequest = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;
// Content matching looks at no more than this, as QMimeDatabase does itself.
constexpr qsizetype MimeSniffBytes = 16384;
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
    return QFile::decodeName(QByteArray(name, qsizetype(len)));
}

bool hasParentStep(const QString &path)
{
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part == u"..")
            return true;
    return false;
}

// The clean, absolute form of a path that the system found: the lexical
// clean-up where it names the same entry, else the folder the system reached
// (links and ".." resolved) joined with the last name.
QString shownPath(const QString &absolute, const struct statx &seen)
{
    const QString cleaned = QDir::cleanPath(absolute);
    if (!hasParentStep(absolute))
        return cleaned;
    struct statx again {};
    if (::statx(AT_FDCWD, QFile::encodeName(cleaned).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_INO, &again) == 0
        && again.stx_ino == seen.stx_ino && again.stx_dev_major == seen.stx_dev_major
        && again.stx_dev_minor == seen.stx_dev_minor)
        return cleaned;
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QByteArray folder = slash <= 0 ? QByteArray("/") : QFile::encodeName(absolute.left(slash));
    char *resolved = ::realpath(folder.constData(), nullptr);
    if (resolved == nullptr)
        return cleaned;
    QString result = QFile::decodeName(resolved);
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
    QHash<QString, QString> typeBySuffix;
    QHash<QString, QString> typeByWholeName;
    QHash<QString, QString> shortFolders;
    QHash<QString, QString> descriptionByType;

    // Short names of the last FAT folder read, long name -> short name.
    QString fatFolder;
    struct statx_timestamp fatFolderModified {};
    QHash<QString, QString> fatShortNames;

    QString shortComponent(const QString &parentDir, const QString &name);
    QString shortFolder(const QString &dir);
    bool loadFatFolder(const QString &dir);
    QString typeByName(const QString &name);
    QString typeByContent(const FileObject &file);
    QString description(const QString &type);
};

FileService::FileService() : d(std::make_unique<Private>()) {}
FileService::~FileService() = default;

FileObject FileService::getFile(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw Failure::fromErrno(ENOENT);
    FileObject f;
    // The system is asked about the path as given: cleaned lexically,
    // "file/../x" or "link/../x" could name a file the system never reaches.
    const QString absolute = platform::absolutePath(path);
    const QByteArray native = QFile::encodeName(absolute);

    struct statx link {};
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxRequest, &link) != 0)
        throw Failure::fromErrno(errno);
    struct statx target {};
    f.isSymlink = S_ISLNK(link.stx_mode);
    if (f.isSymlink) {
        // A link is judged by what it points to; a dangling or looping link names no file.
        if (::statx(AT_FDCWD, native.constData(), AT_NO_AUTOMOUNT, StatxRequest, &target) != 0)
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
    f.ownerUid = st.stx_uid;
    f.devMajor = st.stx_dev_major;
    f.devMinor = st.stx_dev_minor;
    if (st.stx_mask & STATX_MNT_ID)
        f.mountId = st.stx_mnt_id;

    platform::AttributeInput in;
    in.nativePath = native;
    in.name = f.name;
    in.linkStat = &link;
    in.targetStat = f.isSymlink ? &target : nullptr;
    f.attributes = platform::computeAttributes(in, false) & 0xff;

    if (st.stx_mask & STATX_BTIME) {
        f.created = fileTime(st.stx_btime);
    } else {
        const auto source = platform::attributeSourceFor(st.stx_dev_major, st.stx_dev_minor, native.constData());
        const auto stored = platform::storedCreationTime(native.constData(), source);
        f.created = FileTime{stored.seconds, stored.nanoseconds, stored.valid};
    }
    return f;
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
    auto it = shortFolders.constFind(dir);
    if (it != shortFolders.constEnd())
        return *it;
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
    // The entry lives in the parent folder, so the parent's file system keeps its short name.
    const platform::MountEntry *mount = mounts.byPath(parentDir);
    if (mount == nullptr)
        return name;
    if (isFatType(mount->fsType)) {
        if (loadFatFolder(parentDir))
            return fatShortNames.value(name, name);
        return name;
    }
    if (mayBeNtfs3g(mount->fsType)) {
        const QByteArray native = QFile::encodeName(
            parentDir == QLatin1String("/") ? parentDir + name : parentDir + QLatin1Char('/') + name);
        char value[256];
        const ssize_t n = ::lgetxattr(native.constData(), "system.ntfs_dos_name", value, sizeof value);
        if (n > 0 && n <= 12) {
            const size_t len = ::strnlen(value, size_t(n));
            if (len > 0)
                return QFile::decodeName(QByteArray(value, qsizetype(len)));
        }
    }
    return name;
}

bool FileService::Private::loadFatFolder(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    struct statx st {};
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
        const QString longForm = entries[1].d_reclen > 0 ? nameField(entries[1].d_name, entries[1].d_reclen) : shortForm;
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

QString FileService::Private::typeByName(const QString &name)
{
    // The type follows the extension, so it is cached by the text after the
    // first dot of the name (leading dots aside): "tar.gz" stays apart from
    // "gz". Asking for a stand-in name makes the answer depend on that key
    // alone, whatever the rest of the name is.
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.'))
        ++start;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), start);
    if (dot < 0) {
        // Names such as "Makefile" or "README" repeat from folder to folder.
        auto it = typeByWholeName.constFind(name);
        if (it != typeByWholeName.constEnd())
            return *it;
        if (typeByWholeName.size() >= 65536)
            typeByWholeName.clear();
        const QString type = mimeDb.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
        typeByWholeName.insert(name, type);
        return type;
    }
    const QString suffix = name.mid(dot + 1);
    if (suffix.isEmpty())
        return mimeDb.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    auto it = typeBySuffix.constFind(suffix);
    if (it != typeBySuffix.constEnd())
        return *it;
    const QString type = mimeDb.mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension).name();
    typeBySuffix.insert(suffix, type);
    return type;
}

QString FileService::Private::typeByContent(const FileObject &file)
{
    const QByteArray native = QFile::encodeName(file.path);
    // Unread content says nothing, except that an empty file has none: the
    // database's answer for no bytes.
    if (!platform::mayReadContent(file.size, file.mountId, native))
        return file.size == 0 ? mimeDb.mimeTypeForData(QByteArray()).name() : QString();
    const int fd = platform::openForContent(native, file.ownerUid);
    if (fd < 0)
        return {};
    QString type;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray head(MimeSniffBytes, Qt::Uninitialized);
        // A read that fails part-way leaves what came before it to go by.
        head.truncate(platform::readFully(fd, head.data(), head.size()).bytes);
        type = mimeDb.mimeTypeForData(head).name();
    }
    ::close(fd);
    return type;
}

FileType FileService::type(const FileObject &file)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    QString name = d->typeByName(file.name);
    // Only when the name says nothing is the content asked, and only of regular files.
    if ((name.isEmpty() || name == fallback) && file.isRegular) {
        const QString byContent = d->typeByContent(file);
        if (!byContent.isEmpty())
            name = byContent;
    }
    if (name.isEmpty())
        name = fallback;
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
    if (!file.isRegular || file.size < 64)
        return {};
    return platform::PeVersion::fromRegularFile(QFile::encodeName(file.path), file.ownerUid, file.size, file.mountId);
}

QString FileService::fileVersion(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    return platform::PeVersion::fromFile(QFile::encodeName(platform::absolutePath(path)));
}

} // namespace qf
