/*
 * Reads the version text from a file's PE version resource. fileVersionOf first rules out files
 * that cannot hold one: it requires a regular file of at least 64 bytes whose first two bytes are
 * "MZ". Only then does it hand PeVersion::read a reader that goes through the file's one
 * FileContent. fileVersionAt builds that file object itself from a statx of the path and then
 * takes the same route.
 */
#include "platform/FileVersion.h"

#include "platform/FileContent.h"
#include "platform/FileLookup.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"
#include "platform/PathText.h"
#include "platform/PeVersion.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qf::platform {

QString fileVersionOf(const FileObject &file, FileContent &content)
{
    // Too small for the headers, or no image: the first bytes say so without
    // a parse, or a read of the whole head.
    if (!file.isRegular || file.size < 64)
        return {};
    // A failed read throws here instead of passing for a file without "MZ"; a file shorter than
    // two bytes gives null.
    const QByteArray *start = content.start(2);
    content.throwIfFailed();
    if (start == nullptr || !start->startsWith("MZ"))
        return {};
    // Every read the parser makes goes through `content`, so its failure is checked once the parse
    // returns.
    QString version = PeVersion::read(file.size, [&content](uint64_t offset, void *buffer, size_t length) {
        return content.readAt(offset, buffer, length);
    });
    content.throwIfFailed();
    return version;
}

QString fileVersionAt(const QString &path)
{
    // A NUL would end the native name early, so statx would look up a different, shorter path.
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    struct statx st
    { };
    const QByteArray native = encodeFileName(absolutePath(path));
    if (::statx(AT_FDCWD, native.constData(), AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_UID | STATX_SIZE | STATX_INO | STATX_MNT_ID, &st)
                != 0
        || !S_ISREG(st.stx_mode))
        return {};
    FileObject file;
    file.path = decodeFileName(native);
    fillFromStatx(file, st);
    FileContent content(file);
    return fileVersionOf(file, content);
}

} // namespace qf::platform
