#pragma once

#include <QByteArray>

namespace qf::platform {

// An entry in an open folder, as a look-up reached it: its whole path, and,
// while the look-up still holds them, the folder it was asked in with its name
// there, and the entry itself. With the folder, the entry is reached again by
// that one name rather than by its whole path (xattrs through getxattrat on
// kernels that have it); with a held entry, everything is read of that very
// inode through its link in /proc/self/fd, whatever the path names by then.
struct EntryPlace
{
    QByteArray path; // native; empty where only the folder and name are known
    int folder = -1; // the open folder; -1: none held
    QByteArray name; // the entry's name in `folder`
    // The folder is on a local file system, owned by root or this program's
    // user, and writable by no group or other user: its entries can then be
    // changed only by root and by processes of this user, which may as well
    // change this process itself. There a regular file is opened for reading
    // by its name directly, and checked after the open to be the file the
    // look-up saw (O_NOFOLLOW, so a link put in its place is not followed;
    // O_NONBLOCK, so a FIFO put in its place cannot hang the open). In any
    // other folder, nothing but the checked file itself is ever opened (see
    // FileContent).
    bool privateFolder = false;
    // O_PATH descriptors held by the look-up: of the entry itself (a link is
    // not followed), and of the file it describes (a link's target, else the
    // entry). -1: none held.
    int entryHandle = -1;
    int fileHandle = -1;
    // The held descriptors are open for reading (a regular file the look-up
    // opened so, see FileService::getFile), not O_PATH: attributes and
    // content are then read through them directly.
    bool handleReadable = false;

    bool inFolder() const { return folder >= 0 && !name.isEmpty(); }
};

} // namespace qf::platform
