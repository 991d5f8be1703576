#include "platform/ContentOpen.h"

#include "platform/MountTable.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace qf::platform {

namespace {

constexpr int ContentFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// File systems whose files are the kernel's state: reading one may do
// anything the kernel attaches to it.
bool isKernelFileSystem(const QString &fsType)
{
    static const char *const types[] = {"proc",       "sysfs",    "debugfs", "tracefs",
                                        "securityfs", "configfs", "cgroup",  "cgroup2"};
    for (const char *type : types)
        if (fsType == QLatin1String(type))
            return true;
    return false;
}

// The mounts as this process sees them: a table for each thread, so that
// readers on many threads never wait on each other.
MountTable &mounts()
{
    thread_local MountTable table;
    return table;
}

} // namespace

bool mayReadContent(uint64_t size, uint64_t mountId, const QByteArray &nativePath)
{
    if (size == 0)
        return false;
    MountTable &table = mounts();
    const MountEntry *mount = mountId != 0 ? table.byId(mountId) : nullptr;
    if (mount == nullptr)
        mount = table.byPath(QFile::decodeName(nativePath));
    return mount == nullptr || !isKernelFileSystem(mount->fsType);
}

int openForContent(const QByteArray &nativePath)
{
    int fd = ::open(nativePath.constData(), ContentFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(nativePath.constData(), ContentFlags);
    return fd;
}

int openForContent(const QByteArray &nativePath, uint32_t ownerUid)
{
    static const uid_t me = ::geteuid(); // the program never changes its user
    if (me == 0 || me == ownerUid)
        return openForContent(nativePath);
    return ::open(nativePath.constData(), ContentFlags);
}

} // namespace qf::platform
