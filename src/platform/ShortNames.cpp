#include "platform/ShortNames.h"

#include "platform/FileDescriptor.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qf::platform {

namespace {

constexpr int MaxFatDirectoryEntries = 1 << 20;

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
    return decodeFileName(QByteArrayView(name, qsizetype(len)));
}

} // namespace

QString ShortNames::shortName(const FileObject &file)
{
    if (file.path == QLatin1String("/"))
        return file.name;
    return shortComponent(m_folders.of(file.path), file.name);
}

QString ShortNames::shortPath(const FileObject &file)
{
    if (file.path == QLatin1String("/"))
        return file.path;
    const QString parent = m_folders.of(file.path);
    const QString head = shortFolder(parent);
    const QString last = shortComponent(parent, file.name);
    // Where no name on the way has a short form of its own (on any file
    // system but FAT and NTFS), the short path is the path.
    if (head == parent && last == file.name && file.path.endsWith(file.name)
        && file.path.size() == parent.size() + (parent == QLatin1String("/") ? 0 : 1) + file.name.size())
        return file.path;
    return (head == QLatin1String("/") ? head : head + QLatin1Char('/')) + last;
}

QString ShortNames::shortFolder(const QString &dir)
{
    // Files of one folder share its short form: worked out once per folder.
    if (dir == QLatin1String("/") || dir.isEmpty())
        return QStringLiteral("/");
    if (dir == m_lastShortFolder)
        return m_lastShortFolderForm;
    auto it = m_shortFolders.constFind(dir);
    if (it != m_shortFolders.constEnd()) {
        m_lastShortFolder = dir;
        m_lastShortFolderForm = *it;
        return *it;
    }
    const QString parent = parentOf(dir);
    const QString head = shortFolder(parent);
    const QString result = (head == QLatin1String("/") ? head : head + QLatin1Char('/'))
                           + shortComponent(parent, lastComponent(dir));
    if (m_shortFolders.size() >= 65536)
        m_shortFolders.clear();
    m_shortFolders.insert(dir, result);
    return result;
}

QString ShortNames::shortComponent(const QString &parentDir, const QString &name)
{
    // The entry lives in the parent folder, so the parent's file system keeps
    // its short name. The files of one folder come one after another: what
    // its mount says is kept for the next.
    if (parentDir != m_kindFolder) {
        const MountEntry *mount = m_mounts.byPath(parentDir);
        m_kindFolder = parentDir;
        m_kindMount = mount != nullptr ? mount->id : 0;
        m_kind = mount == nullptr             ? Kind::None
                 : isFatType(mount->fsType)   ? Kind::Fat
                 : mayBeNtfs3g(mount->fsType) ? Kind::Ntfs
                                              : Kind::None;
    }
    if (m_kind == Kind::Fat)
        return loadFatFolder(parentDir) ? m_fatShortNames.value(name, name) : name;
    if (m_kind == Kind::Ntfs && !m_mountsWithoutDosNames.contains(m_kindMount))
        return ntfsShortName(parentDir, name);
    return name;
}

QString ShortNames::ntfsShortName(const QString &parentDir, const QString &name)
{
    const QString path = parentDir == QLatin1String("/") ? parentDir + name : parentDir + QLatin1Char('/') + name;
    // The short name and the short path of a file both ask for its last
    // component: the system is asked once.
    if (path == m_lastDosNamePath)
        return m_lastDosName;
    const QByteArray native = encodeFileName(path);
    char value[256];
    const ssize_t n = ::lgetxattr(native.constData(), "system.ntfs_dos_name", value, sizeof value);
    QString shortForm = name;
    if (n > 0 && n <= 12) {
        const size_t len = ::strnlen(value, size_t(n));
        if (len > 0)
            shortForm = decodeFileName(QByteArrayView(value, qsizetype(len)));
    } else if (n < 0 && (errno == EOPNOTSUPP || errno == ENOTSUP)) {
        // A FUSE file system that is no NTFS: every request would be a round
        // trip to its server for nothing.
        m_mountsWithoutDosNames.insert(m_kindMount);
    }
    m_lastDosNamePath = path;
    m_lastDosName = shortForm;
    return shortForm;
}

bool ShortNames::loadFatFolder(const QString &dir)
{
    const QByteArray native = encodeFileName(dir);
    struct statx st
    { };
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_MTIME, &st) != 0)
        return false;
    if (dir == m_fatFolder && st.stx_mtime.tv_sec == m_fatFolderModified.tv_sec
        && st.stx_mtime.tv_nsec == m_fatFolderModified.tv_nsec)
        return true;
    m_fatFolder.clear();
    m_fatShortNames.clear();
    const FileDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME));
    if (!folder.isOpen())
        return false;
    struct __fat_dirent entries[2];
    bool ok = true;
    for (int i = 0; i < MaxFatDirectoryEntries; ++i) {
        std::memset(entries, 0, sizeof entries);
        const int rc = ::ioctl(folder.get(), VFAT_IOCTL_READDIR_BOTH, entries);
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
            m_fatShortNames.insert(longForm, shortForm);
    }
    if (!ok) {
        m_fatShortNames.clear();
        return false;
    }
    m_fatFolder = dir;
    m_fatFolderModified = st.stx_mtime;
    return true;
}

} // namespace qf::platform
