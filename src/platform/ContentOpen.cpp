#include "platform/ContentOpen.h"

#include "platform/FileDescriptor.h"
#include "platform/MountTable.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace qf::platform {

namespace {

constexpr int ContentFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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

namespace {

// Opens without blocking and, where asked, without changing the file's "last
// accessed" time; O_NOATIME is dropped where the system refuses it.
int openAtForContent(int folder, const char *name, int extraFlags, bool noAtime)
{
    if (noAtime) {
        const int fd = ::openat(folder, name, ContentFlags | extraFlags | O_NOATIME);
        if (fd >= 0 || errno != EPERM)
            return fd;
    }
    return ::openat(folder, name, ContentFlags | extraFlags);
}

// Bumped in the child of every fork: the child's /proc/self is another folder.
std::atomic<unsigned> forkGeneration{0};

void afterForkInChild()
{
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

// This process's /proc/self/fd, kept open by each thread that reopens files.
int procSelfFds()
{
    static const bool registered = ::pthread_atfork(nullptr, nullptr, afterForkInChild) == 0;
    (void)registered;
    struct Held
    {
        FileDescriptor fd;
        unsigned generation = 0;
        bool tried = false;
    };
    thread_local Held held;
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (!held.tried || held.generation != generation) {
        const int fd = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        held.fd.reset(fd);
        held.generation = generation;
        // Without /proc (or barred from it) the links are not there to be
        // had; an open that failed for want of descriptors is tried again.
        held.tried = fd >= 0 || err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM;
        if (fd < 0) {
            errno = err;
            return -1;
        }
    }
    if (!held.fd.isOpen()) {
        errno = ENOENT;
        return -1;
    }
    return held.fd.get();
}

} // namespace

bool mayAskNoAtime(uint32_t ownerUid)
{
    static const uid_t me = ::geteuid(); // the program never changes its user
    return me == 0 || me == ownerUid;
}

int openForContent(const QByteArray &nativePath)
{
    return openAtForContent(AT_FDCWD, nativePath.constData(), 0, true);
}

int openForContent(const QByteArray &nativePath, uint32_t ownerUid)
{
    return openAtForContent(AT_FDCWD, nativePath.constData(), 0, mayAskNoAtime(ownerUid));
}

int openEntryForContent(int folder, const char *name, uint32_t ownerUid)
{
    return openAtForContent(folder, name, O_NOFOLLOW, mayAskNoAtime(ownerUid));
}

int descriptorLinks()
{
    return procSelfFds();
}

int reopenForContent(int handle, uint32_t ownerUid)
{
    const int links = procSelfFds();
    if (links < 0)
        return -1;
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    char name[16];
    const int length = std::snprintf(name, sizeof name, "%d", handle);
    if (length <= 0 || size_t(length) >= sizeof name)
        return -1;
    return openAtForContent(links, name, 0, mayAskNoAtime(ownerUid));
}

} // namespace qf::platform
