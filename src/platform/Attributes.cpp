#include "platform/Attributes.h"

#include "base/Failure.h"
#include "platform/DosAttributes.h"
#include "platform/FileNames.h"
#include "platform/PathText.h"

#include <QDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace qf {

uint32_t pathAttributes(const QString &path, bool withReparsePoint)
{
    // The system reads the path as given ("link/../x" goes through the
    // link's target); only trailing separators are dropped, so that a link
    // named with one is still seen as a link.
    QString absolute = platform::absolutePath(path);
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
        absolute.chop(1);
    if (absolute.isEmpty())
        throw Failure::fromErrno(ENOENT);
    return platform::nativePathAttributes(platform::encodeFileName(absolute),
                                          platform::lastComponent(QDir::cleanPath(absolute)), withReparsePoint);
}

uint32_t platform::nativePathAttributes(const QByteArray &nativePath, const QString &name, bool withReparsePoint)
{
    struct statx link
    { };
    if (::statx(AT_FDCWD, nativePath.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_MNT_ID, &link)
        != 0)
        throw Failure::fromErrno(errno);

    struct statx target
    { };
    bool haveTarget = false;
    if (S_ISLNK(link.stx_mode))
        haveTarget = ::statx(AT_FDCWD, nativePath.constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &target) == 0;

    return computeAttributes(EntryPlace{nativePath}, name, link, haveTarget ? &target : nullptr, withReparsePoint);
}

} // namespace qf
