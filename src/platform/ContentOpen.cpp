#include "platform/ContentOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qf::platform {

namespace {
constexpr int ContentFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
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
