#pragma once

#include "platform/FileDescriptor.h"
#include "platform/OutputDevice.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qf::platform {

// The one way reports and workbooks reach the disk.
//
// A regular file, or a file not there yet, is replaced atomically: the content
// goes to a temporary file in the target's folder (unnamed where the file
// system allows it) that takes the target's name only at commit. A failed
// write leaves the old file intact; an interrupted one leaves nothing behind
// (where a temporary file must have a name, the next writer of the same
// target removes what a killed one left).
// The system resolves a symbolic link in the path, so its link protections
// apply; the file a link names is replaced and the link stays. A link that
// leads to no file, or around in a loop, is refused. The replacement keeps
// the permission bits of the file it replaces; a new file gets the user's
// usual ones (0666 less the umask, applied by the system).
//
// A character device or a FIFO cannot be replaced by a file (renaming over
// /dev/null would swap the device for a plain file): it is written directly.
// A FIFO without a reader fails at once instead of waiting for one. Anything
// else that is not a regular file is refused.
//
// Every failure throws qf::Failure with the system's own text.
class AtomicFile
{
public:
    // With `namedTemporary`, the temporary file always has a name, for a
    // writer that opens it by name and would not follow /proc/self/fd (a
    // database engine resolves links in its file's name).
    explicit AtomicFile(const QString &path, bool namedTemporary = false);
    // Discards whatever was not committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void open();
    // Where the content goes until commit: the temporary file, or the FIFO or
    // device itself. Unbuffered: every write reaches the system at once.
    OutputDevice &device() { return m_device; }

    // For writers that take a file name (the spreadsheet library): a name of
    // a private file that commit() makes the target. For a FIFO or device it
    // is a file in the system's temporary folder, copied to it at commit.
    QString temporaryPath();
    // The folder temporaryPath() is in, for such writers' own scratch files.
    QString temporaryFolder();

    // Makes what was written the target's content.
    void commit();
    // Drops what was written; the target stays as it was.
    void discard();

    // Where the file system has no unnamed files, the temporary file has a
    // hidden name; one left by a writer that was killed is removed by the
    // next writer of the same target. False makes every writer work so
    // (tests); true goes back to unnamed files where they exist.
    static void setUnnamedFiles(bool allowed);

private:
    // A temporary file: unnamed (O_TMPFILE) when `name` is empty.
    struct Temporary
    {
        FileDescriptor folder;
        QByteArray folderPath;
        FileDescriptor file;
        QByteArray name;
    };

    void openDirect(const QByteArray &native, uint64_t device, uint64_t inode);
    void openReplacement(const QByteArray &native, int targetFd);
    void openNew(const QByteArray &native);
    void createTemporary(Temporary &temporary, const QByteArray &forName, unsigned mode) const;
    static QString pathOf(const Temporary &temporary);
    static void remove(Temporary &temporary);
    void copyStagingToDevice();

    QString m_path;
    OutputDevice m_device;
    // Replacing: the temporary file and the name it takes.
    Temporary m_temporary;
    QByteArray m_targetName;
    // Writing a FIFO or device: its descriptor, and the staging file that
    // temporaryPath() names.
    FileDescriptor m_direct;
    Temporary m_staging;
    bool m_open = false;
    bool m_namedTemporary = false;
};

} // namespace qf::platform
