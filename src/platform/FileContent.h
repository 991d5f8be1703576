#pragma once

#include "platform/EntryPlace.h"
#include "platform/FileDescriptor.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qf {

struct FileObject;

namespace platform {

// The content of one file that a look-up (FileService::getFile) has just
// described, read through a single descriptor and at most once from the start:
// the first bytes serve every reader (the type by content, the version
// resource's headers), and reads past them go through the same descriptor.
//
// Where the look-up still holds the file (EntryPlace::fileHandle), that very
// inode is read: through the look-up's own descriptor where it opened the
// file for reading, else opened through /proc/self/fd; nothing else can be.
// Otherwise, outside a private folder (EntryPlace), the file is never opened
// by its name for reading. It is first reached with O_PATH, which opens
// nothing on a device, FIFO or socket, and checked to be the regular file the
// look-up saw (same device and inode); only then is that very inode opened for
// reading, through /proc/self/fd. A file that another user swaps for a FIFO since the
// look-up is therefore never opened, and the bytes read are always those of
// the file the row describes. Nothing is read of an
// empty file, of a file on the kernel's own file systems (mayReadContent), or
// when /proc is not there to reopen the checked descriptor.
class FileContent
{
public:
    // How many bytes of a file's start the MIME database looks at, at most.
    static constexpr qsizetype HeadBytes = 16384;

    // `entry`, when valid, must stay open while the content is read.
    explicit FileContent(const FileObject &file, EntryPlace entry = {}) : m_file(file), m_entry(std::move(entry)) { }
    FileContent(const FileContent &) = delete;
    FileContent &operator=(const FileContent &) = delete;

    // Whether the content may be read at all (a regular file the system still
    // shows at the place and with the identity the look-up saw); opens it.
    bool isReadable();
    // The first min(size, HeadBytes) bytes; null when the content may not be
    // read (see above) or could not be read (see throwIfFailed), empty for an
    // empty file.
    const QByteArray *head() { return start(HeadBytes); }
    // At least the first min(size, bytes) bytes of the head, read as far as
    // that (the rest when a reader asks for it); null as for head(). For a
    // reader that needs only a file's first few bytes to know it has nothing
    // to read.
    const QByteArray *start(qsizetype bytes);
    // Exactly `length` bytes at `offset`, from the head where it holds them;
    // false when they cannot all be had.
    bool readAt(uint64_t offset, void *buffer, size_t length);
    // Up to `length` bytes at `offset` straight from the file (not from the
    // head), fewer only where the file ends or a read fails (then `error`
    // says why). Nothing is read where the content may not be (isReadable);
    // then `error` is openError(), or EACCES.
    ReadResult read(uint64_t offset, char *buffer, qsizetype length);
    // Why the content could not be opened: the errno value of the open that
    // failed, ESTALE for a file that is no longer the one the look-up saw; 0
    // when it is open, not tried, or not to be read at all (not a regular
    // file, empty, a kernel file: see mayReadContent).
    int openError() const { return m_openError; }
    // Raises the failure of a read that failed or ended short of the size
    // the look-up saw, or of an open the system could not serve (descriptors
    // or memory running out, a server gone), so that nothing is made of part
    // of the content, or of none of it. A file the system does not let us
    // read (permissions, a file gone or replaced since the look-up) is no
    // failure: its content is only not read.
    void throwIfFailed() const;
    // Closes the descriptor; what was read stays.
    void close()
    {
        m_fd.reset();
        m_reading = -1;
    }

    uint64_t size() const;

private:
    enum class State { Unopened, Open, Refused };
    bool open();
    // Ends an open that failed with `err`: refused, or failed (throwIfFailed).
    bool openFailed(int err);

    const FileObject &m_file;
    EntryPlace m_entry;
    FileDescriptor m_fd;
    // What the content is read through: m_fd, or the look-up's own readable
    // descriptor (EntryPlace::handleReadable), borrowed; -1 when closed.
    int m_reading = -1;
    State m_state = State::Unopened;
    int m_openError = 0;
    QByteArray m_head;
    bool m_headRead = false;
    bool m_hasHead = false;
    int m_error = 0; // what stopped an open or a read
    bool m_endedShort = false;
};

} // namespace platform
} // namespace qf
