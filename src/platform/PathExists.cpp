#include "platform/PathExists.h"

#include <QFile>

#include <sys/stat.h>

namespace qf {

bool PathExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    // An embedded NUL would silently name a different, shorter path.
    if (native.contains('\0'))
        return false;
    struct stat st;
    return ::stat(native.constData(), &st) == 0;
}

} // namespace qf
