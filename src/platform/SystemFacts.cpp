/*
 * Answers small questions of the system: whether a descriptor is a terminal, what a link holds,
 * and user and group names, each buffer grown until the answer fits.
 */
#include "platform/SystemFacts.h"

#include "base/Failure.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qf::platform {

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

QByteArray linkTarget(const QByteArray &nativePath)
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(nativePath.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            throw Failure::fromErrno(errno);
        // readlink adds no NUL and fills the whole buffer when the target is as long or longer, so
        // only a shorter answer is whole: 300 bytes fill 256, then fit in 512.
        if (n < buffer.size()) {
            buffer.truncate(qsizetype(n));
            return buffer;
        }
        // Possibly cut short: try again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// getpwuid_r and getgrgid_r with a buffer grown until the entry fits.
template<typename Entry, typename Id, typename Lookup>
QString entryName(Id id, Lookup lookup, char *Entry::*name)
{
    std::vector<char> buffer(1024);
    for (;;) {
        Entry entry;
        Entry *found = nullptr;
        const int err = lookup(id, &entry, buffer.data(), buffer.size(), &found);
        // The buffer grows fourfold from 1024; at 1048576 a further ERANGE falls through and gives
        // an empty name.
        if (err == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (err != 0 || found == nullptr)
            return QString();
        return QString::fromUtf8(found->*name);
    }
}

} // namespace

QString userName(uint32_t uid)
{
    return entryName<passwd>(uid_t(uid), ::getpwuid_r, &passwd::pw_name);
}

QString groupName(uint32_t gid)
{
    return entryName<group>(gid_t(gid), ::getgrgid_r, &group::gr_name);
}

} // namespace qf::platform
