#pragma once

#include <QByteArray>

#include <cstdint>

namespace qf::platform {

// Whether any content of a file may be read. A read must never change the
// system, and on some files it does: /proc/kmsg is a regular file of size 0
// whose reads take messages out of the kernel's log. So nothing is read of a
// file of size 0, nor of any file on the kernel's own file systems (proc,
// sysfs, efivarfs, pstore, ...: isKernelFileSystem), told by the file-system type the mount table gives for the file's
// mount: `mountId` as statx reported it, or 0 when unknown, and then the mount whose mount point leads the absolute
// `nativePath` furthest. Every reader of content asks this first, with what the statx taken before the open saw.
bool mayReadContent(uint64_t size, uint64_t mountId, const QByteArray &nativePath);

// Opens a file to read some of its content without blocking (O_NONBLOCK, so
// a FIFO put in its place cannot hang us) and, where the system allows it,
// without changing its "last accessed" time (O_NOATIME). The system allows
// O_NOATIME only to the file's owner (and root), so for other files it is not
// asked for at all, sparing a refused open per file. -1 when it cannot open.
int openForContent(const QByteArray &nativePath, uint32_t ownerUid);

// The same when the owner is not known: O_NOATIME is tried, then dropped.
int openForContent(const QByteArray &nativePath);

// Whether an open may ask that reads leave the access time of a file of this
// owner alone (O_NOATIME): the system allows it to the owner and to root.
bool mayAskNoAtime(uint32_t ownerUid);

// Opens for reading, as openForContent does, the entry `name` of the folder
// `folder`, not following a link there. Only for folders whose entries no
// other user can change (EntryPlace::privateFolder).
int openEntryForContent(int folder, const char *name, uint32_t ownerUid);

// This process's /proc/self/fd, held open by the calling thread; -1 without
// /proc. Relative to it, the name "N" leads to the very file descriptor N
// refers to.
int descriptorLinks();

// Opens for reading, as openForContent does, the very file that the O_PATH
// descriptor `handle` refers to, through its link in /proc/self/fd (the folder
// of those links is kept open per thread). -1 with errno set when it cannot;
// without /proc, errno is ENOENT.
int reopenForContent(int handle, uint32_t ownerUid);

} // namespace qf::platform
