#pragma once

#include <QByteArray>

#include <cstdint>

namespace qf::platform {

// Opens a file to read some of its content without blocking (O_NONBLOCK, so
// a FIFO put in its place cannot hang us) and, where the system allows it,
// without changing its "last accessed" time (O_NOATIME). The system allows
// O_NOATIME only to the file's owner (and root), so for other files it is not
// asked for at all, sparing a refused open per file. -1 when it cannot open.
int openForContent(const QByteArray &nativePath, uint32_t ownerUid);

// The same when the owner is not known: O_NOATIME is tried, then dropped.
int openForContent(const QByteArray &nativePath);

} // namespace qf::platform
