#include "platform/MountTable.h"

#include <QFile>

#include <algorithm>

#include <libmount.h>

#include <fcntl.h>
#include <unistd.h>

namespace qf::platform {

namespace {

// The type as the C string libmount takes, without allocating (this is asked
// for every file): false for a type no file system has (not ASCII, too long).
bool asciiType(const QString &fsType, char (&out)[64])
{
    if (fsType.isEmpty() || fsType.size() >= qsizetype(sizeof out))
        return false;
    for (qsizetype i = 0; i < fsType.size(); ++i) {
        const char16_t c = fsType.at(i).unicode();
        if (c == 0 || c >= 0x80)
            return false;
        out[i] = char(c);
    }
    out[fsType.size()] = '\0';
    return true;
}

bool isFuse(const QString &fsType)
{
    return fsType == QLatin1String("fuse") || fsType == QLatin1String("fuseblk")
           || fsType.startsWith(QLatin1String("fuse."));
}

} // namespace

bool isKernelFileSystem(const QString &fsType)
{
    char type[64];
    if (!asciiType(fsType, type) || !mnt_fstype_is_pseudofs(type))
        return false;
    // libmount counts every file system without a device as pseudo, among
    // them those that hold the files people keep: memory-backed ones, the
    // layered root of a container, and FUSE (a program serves the files).
    static const char *const storing[] = {"tmpfs", "ramfs", "devtmpfs", "rootfs", "overlay"};
    for (const char *name : storing)
        if (fsType == QLatin1String(name))
            return false;
    return !isFuse(fsType);
}

bool isRemoteFileSystem(const QString &fsType)
{
    char type[64];
    if (!asciiType(fsType, type))
        return false;
    if (mnt_fstype_is_netfs(type) || isFuse(fsType))
        return true;
    // Cluster and network file systems that libmount does not list.
    static const char *const more[] = {"ceph", "lustre", "davfs", "gfs2", "ocfs2", "orangefs"};
    for (const char *name : more)
        if (fsType == QLatin1String(name))
            return true;
    return false;
}

namespace {

// /proc files report size 0, so read until the end.
QByteArray readWholeProcFile(const char *path)
{
    QByteArray text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, n);
        if (text.size() > 64 * 1024 * 1024)
            break;
    }
    ::close(fd);
    return text;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

QByteArray MountTable::unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            const int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (v <= 0xff) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

std::vector<MountEntry> MountTable::parse(const QByteArray &text)
{
    std::vector<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        if (fields.size() < 7)
            continue;
        qsizetype dash = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash < 0 || dash + 1 >= fields.size())
            continue;
        bool ok = false;
        const qulonglong id = fields[0].toULongLong(&ok);
        if (!ok)
            continue;
        const QByteArray mountPoint = unescape(fields[4]);
        if (!mountPoint.startsWith('/'))
            continue;
        MountEntry e;
        e.id = id;
        e.mountPoint = QFile::decodeName(mountPoint);
        e.fsType = QString::fromUtf8(unescape(fields[dash + 1]));
        entries.push_back(std::move(e));
    }
    return entries;
}

void MountTable::reload()
{
    m_entries = parse(readWholeProcFile("/proc/self/mountinfo"));
    m_loaded = true;
}

void MountTable::ensureLoaded()
{
    if (!m_loaded)
        reload();
}

const MountEntry *MountTable::byId(uint64_t id)
{
    ensureLoaded();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Later lines are later mounts: a mount over another hides it.
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->id == id)
                return &*it;
        }
        // Re-read once per unknown id, not on every file of a mount we cannot see.
        if (attempt == 0) {
            if (std::find(m_unknownIds.begin(), m_unknownIds.end(), id) != m_unknownIds.end())
                return nullptr;
            reload();
        }
    }
    if (m_unknownIds.size() < 1024)
        m_unknownIds.push_back(id);
    return nullptr;
}

const MountEntry *MountTable::byPath(const QString &absolutePath)
{
    ensureLoaded();
    const MountEntry *best = nullptr;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const QString &mp = it->mountPoint;
        const bool covers = mp == QLatin1String("/")
                            || (absolutePath.startsWith(mp)
                                && (absolutePath.size() == mp.size()
                                    || absolutePath.at(mp.size()) == QLatin1Char('/')));
        if (covers && (best == nullptr || mp.size() > best->mountPoint.size()))
            best = &*it;
    }
    return best;
}

} // namespace qf::platform
