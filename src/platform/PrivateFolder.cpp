/*
 * Creates or checks a per-user folder with mkdir, lstat and chmod, and throws a Failure when a
 * step fails.
 */
#include "platform/PrivateFolder.h"

#include "base/Failure.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::platform {

void makePrivateFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // An existing name is accepted at this point; the lstat below decides whether it may be used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw Failure::fromErrno(errno, true);
    struct stat st
    { };
    // lstat, not stat, so a link to a folder fails the folder test.
    if (::lstat(name.constData(), &st) != 0)
        throw Failure::fromErrno(errno, true);
    if (!S_ISDIR(st.st_mode) || st.st_uid != currentUserId())
        throw Failure(FailureCode::PermissionDenied,
                      QStringLiteral("The temporary folder %1 is not owned by this user").arg(folder));
    // chmod runs only when group or other bits are set.
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        throw Failure::fromErrno(errno, true);
}

unsigned currentUserId()
{
    return ::getuid();
}

} // namespace qf::platform
