#pragma once

#include <QByteArray>
#include <QString>

namespace qf {

// A whole small file beside the program (a pointer image, the skin), read
// without ever blocking: only a regular file is read, and only up to a size.
struct SmallFile
{
    enum class Status { Read, NotRegular, TooLarge };
    Status status = Status::Read;
    QByteArray data;
};

// Throws the system's failure when the path cannot be opened or read.
SmallFile readSmallRegularFile(const QString &path, qint64 maxBytes);

// The full path, links resolved, of the file that `path` names when that is
// a regular file of at most `maxBytes` inside `folder` (links resolved too);
// empty for anything else: a file elsewhere, a FIFO, device, socket or
// folder, a larger file, a name that leads nowhere. Nothing is opened for
// reading, so nothing can block.
QString smallRegularFileUnder(const QString &folder, const QString &path, qint64 maxBytes);

} // namespace qf
