#include "platform/InputFile.h"

#include "base/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qf::platform {

InputFile::InputFile(const QByteArray &nativePath)
{
    // O_PATH reads nothing and never waits: the system only finds what is
    // there. Only a regular file is then opened for reading, through the
    // descriptor, so a FIFO or device put in its place is never opened.
    const FileDescriptor found(::open(nativePath.constData(), O_PATH | O_CLOEXEC));
    if (!found.isOpen())
        throw Failure::fromErrno(errno);
    struct stat st;
    if (::fstat(found.get(), &st) != 0)
        throw Failure::fromErrno(errno);
    m_kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    m_size = qint64(st.st_size);
    if (m_kind != Kind::Regular)
        return;
    const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(found.get());
    m_fd.reset(::open(self.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_fd.isOpen())
        throw Failure::fromErrno(errno);
    struct stat opened;
    if (::fstat(m_fd.get(), &opened) != 0)
        throw Failure::fromErrno(errno);
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode))
        throw Failure::fromErrno(ESTALE);
}

qsizetype InputFile::read(char *buffer, qsizetype length)
{
    if (!m_fd.isOpen())
        throw Failure::fromErrno(EBADF);
    const ReadResult got = readFully(m_fd.get(), buffer, length);
    if (got.error != 0)
        throw Failure::fromErrno(got.error);
    return got.bytes;
}

} // namespace qf::platform
