#include "platform/ContentOpen.h"

#include "platform/MountTable.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <mutex>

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

// The mounts as this process sees them, shared by every reader.
struct Mounts
{
    std::mutex mutex;
    MountTable table;
};

Mounts &mounts()
{
    static Mounts shared;
    return shared;
}

} // namespace

bool mayReadContent(uint64_t size, uint64_t mountId, const QByteArray &nativePath)
{
    if (size == 0)
        return false;
    Mounts &m = mounts();
    std::lock_guard lock(m.mutex);
    const MountEntry *mount = mountId != 0 ? m.table.byId(mountId) : nullptr;
    if (mount == nullptr)
        mount = m.table.byPath(QFile::decodeName(nativePath));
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
    const uid_t me = ::geteuid();
    if (me == 0 || me == ownerUid)
        return openForContent(nativePath);
    return ::open(nativePath.constData(), ContentFlags);
}

} // namespace qf::platform
