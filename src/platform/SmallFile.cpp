/*
 * Reads a small regular file whole, or finds one inside a folder, checking kind and size before
 * any read. readSmallRegularFile reads only a regular InputFile within the limit;
 * smallRegularFileUnder resolves both paths with realpath, keeps a file below the folder, and
 * checks it through an O_PATH descriptor.
 */
#include "platform/SmallFile.h"

#include "base/Failure.h"
#include "platform/FileDescriptor.h"
#include "platform/FileNames.h"
#include "platform/InputFile.h"
#include "platform/NativePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

namespace qf {

SmallFile readSmallRegularFile(const QString &path, qint64 maxBytes)
{
    QByteArray native;
    // A path that cannot be made native is reported as ENOENT, as a missing file would be.
    if (!toNativePath(path, native))
        throw Failure::fromErrno(ENOENT);
    platform::InputFile input(native);
    SmallFile file;
    if (input.kind() != platform::InputFile::Kind::Regular) {
        file.status = SmallFile::Status::NotRegular;
        return file;
    }
    if (input.size() > maxBytes) {
        file.status = SmallFile::Status::TooLarge;
        return file;
    }
    file.data.resize(qsizetype(input.size()));
    // The buffer is cut to what the read returned, so a file that shrank after its size was taken
    // comes back shorter.
    file.data.truncate(input.read(file.data.data(), file.data.size()));
    return file;
}

namespace {

// The path with every link resolved, or empty.
QByteArray resolved(const QString &path)
{
    QByteArray native;
    if (!toNativePath(path, native))
        return {};
    char buffer[PATH_MAX];
    if (::realpath(native.constData(), buffer) == nullptr)
        return {};
    return QByteArray(buffer);
}

} // namespace

QString smallRegularFileUnder(const QString &folder, const QString &path, qint64 maxBytes)
{
    const QByteArray top = resolved(folder);
    const QByteArray file = resolved(path);
    if (top.isEmpty() || file.isEmpty())
        return {};
    // The trailing slash keeps a sibling such as /a/bc from passing as inside /a/b.
    const QByteArray prefix = top.endsWith('/') ? top : top + '/';
    // The folder itself, resolved, is no file under it.
    if (!file.startsWith(prefix) || file.size() == prefix.size())
        return {};
    // The resolved path holds no link; should one be put in meanwhile, it
    // is not followed.
    const platform::FileDescriptor found(::open(file.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!found.isOpen() || ::fstat(found.get(), &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_size) > maxBytes)
        return {};
    return platform::decodeFileName(file);
}

} // namespace qf
