#include "platform/SmallFile.h"

#include "base/Failure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

SmallFile readSmallRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0'))
        throw Failure::fromErrno(ENOENT);
    // Non-blocking, so a FIFO put in the file's place cannot hang the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw Failure::fromErrno(errno);
    SmallFile file;
    if (!S_ISREG(st.st_mode)) {
        file.status = SmallFile::Status::NotRegular;
        return file;
    }
    if (st.st_size > maxBytes) {
        file.status = SmallFile::Status::TooLarge;
        return file;
    }
    file.data.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < file.data.size()) {
        const ssize_t n = ::read(fd, file.data.data() + got, size_t(file.data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::fromErrno(errno);
        }
        if (n == 0)
            break;
        got += n;
    }
    file.data.truncate(got);
    return file;
}

} // namespace qf
