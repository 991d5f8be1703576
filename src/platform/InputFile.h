#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>

namespace qf::platform {

// A file opened to be read from start to end (a list file, a skin, a pointer
// image). The open never waits: a FIFO put in the file's place is opened
// without blocking (O_NONBLOCK) and then recognised as what it is, and a
// terminal never becomes ours (O_NOCTTY). What is opened is what is examined
// and read, whatever happens to the path meanwhile.
class InputFile
{
public:
    enum class Kind { Regular, Folder, Other };

    // Throws the system's failure when the path cannot be opened or examined.
    explicit InputFile(const QByteArray &nativePath);

    Kind kind() const { return m_kind; }
    qint64 size() const { return m_size; }

    // The next bytes, up to `length`; fewer only at the end of the file.
    // Throws the system's failure when a read fails.
    qsizetype read(char *buffer, qsizetype length);

private:
    FileDescriptor m_fd;
    Kind m_kind = Kind::Other;
    qint64 m_size = 0;
};

} // namespace qf::platform
