#pragma once

#include "platform/FileNames.h"

#include <QByteArray>
#include <QString>

namespace qf {

// The bytes the system calls take for a path: the bytes its text was decoded
// from (see decodeFileName), so that a name keeps every byte it had. False for
// an empty path and for one holding a NUL character, which the system would
// silently cut short.
inline bool toNativePath(const QString &path, QByteArray &native)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    native = platform::encodeFileName(path);
    return true;
}

} // namespace qf
