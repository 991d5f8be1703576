#include "platform/InputFile.h"

#include "base/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qf::platform {

InputFile::InputFile(const QByteArray &nativePath)
    : m_fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
{
    if (!m_fd.isOpen())
        throw Failure::fromErrno(errno);
    struct stat st;
    if (::fstat(m_fd.get(), &st) != 0)
        throw Failure::fromErrno(errno);
    m_kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    m_size = qint64(st.st_size);
}

qsizetype InputFile::read(char *buffer, qsizetype length)
{
    const ReadResult got = readFully(m_fd.get(), buffer, length);
    if (got.error != 0)
        throw Failure::fromErrno(got.error);
    return got.bytes;
}

} // namespace qf::platform
