#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>

namespace qf::platform {

// A file opened to be read from start to end (a list file, a skin, a pointer
// image). What is there is first only looked at (O_PATH), and only a regular
// file is then opened for reading, through that same descriptor: a FIFO,
// socket or device is never opened, nor waited on, and a terminal never
// becomes ours. What is examined is what is read, whatever happens to the
// path meanwhile.
class InputFile
{
public:
    enum class Kind { Regular, Folder, Other };

    // Throws the system's failure when the path cannot be opened or examined.
    explicit InputFile(const QByteArray &nativePath);

    Kind kind() const { return m_kind; }
    qint64 size() const { return m_size; }

    // The next bytes, up to `length`; fewer only at the end of the file.
    // Throws the system's failure when a read fails; only a regular file
    // can be read.
    qsizetype read(char *buffer, qsizetype length);

private:
    FileDescriptor m_fd;
    Kind m_kind = Kind::Other;
    qint64 m_size = 0;
};

} // namespace qf::platform
