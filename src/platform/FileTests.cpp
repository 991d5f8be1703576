#include "platform/FileTests.h"

#include "platform/NativePath.h"

#include <sys/stat.h>

namespace qf {

namespace {

bool statPath(const QString &path, struct stat &st)
{
    QByteArray native;
    if (!toNativePath(path, native))
        return false;
    return ::stat(native.constData(), &st) == 0;
}

} // namespace

bool pathExists(const QString &path)
{
    struct stat st;
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool FileExistsOnDisk(const QString &path)
{
    struct stat st;
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool IsFolderPath(const QString &path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

} // namespace qf
