/*
 * Pushes each write's bytes through a borrowed descriptor in a loop until all are taken, and keeps
 * the errno of a failed write. With write-behind, it asks the kernel to start writing out every 8
 * MiB as they build up. openDescriptor must come before any write and resets the counters; close
 * forgets the descriptor without closing it.
 */
#include "platform/OutputDevice.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qf::platform {

OutputDevice::~OutputDevice() = default;

bool OutputDevice::openDescriptor(int fd, bool writeBehind)
{
    if (isOpen())
        return false;
    m_fd = fd;
    m_failure = 0;
    m_writeBehind = writeBehind;
    m_written = 0;
    m_pushed = 0;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void OutputDevice::close()
{
    QIODevice::close();
    // The descriptor is not closed here: the device does not own it.
    m_fd = -1;
}

qint64 OutputDevice::readData(char *, qint64)
{
    return -1;
}

qint64 OutputDevice::writeData(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error would repeat forever.
            m_failure = n < 0 ? errno : EIO;
            setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
            return -1;
        }
        done += n;
    }
    if (m_writeBehind) {
        m_written += done;
        // With WriteBehindBytes at 8 MiB, writes totalling 9 MiB push the range from 0 to 9 MiB
        // and set m_pushed to 9 MiB, so the next push comes at 17 MiB.
        if (m_written - m_pushed >= WriteBehindBytes) {
            // Advice only: where it fails, the sync at the end writes it all.
            ::sync_file_range(m_fd, m_pushed, m_written - m_pushed, SYNC_FILE_RANGE_WRITE);
            m_pushed = m_written;
        }
    }
    return done;
}

} // namespace qf::platform
