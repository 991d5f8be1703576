#pragma once

#include <QByteArray>
#include <QString>

namespace qf {

// The bytes the system calls take for a path. False for an empty path and for
// one holding a NUL character, which the system would silently cut short.
inline bool toNativePath(const QString &path, QByteArray &native)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    native = path.toUtf8();
    return true;
}

} // namespace qf
