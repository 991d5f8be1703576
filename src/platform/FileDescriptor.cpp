/*
 * Wraps a descriptor so it closes itself, opens a folder's entries as a directory stream, and
 * reads a span of bytes to the end with retries.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace qf::platform {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void FileDescriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

DIR *openEntries(int folder)
{
    // Reopening "." gives the stream a readable descriptor of its own, so `folder` stays open and
    // may be an O_PATH descriptor, which readdir cannot use.
    FileDescriptor listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed.isOpen())
        return nullptr;
    DIR *dir = ::fdopendir(listed.get());
    if (dir != nullptr)
        listed.release(); // closed with the stream
    return dir;
}

ReadResult readFully(int fd, char *buffer, qsizetype length, qint64 offset)
{
    ReadResult result;
    while (result.bytes < length) {
        const size_t wanted = size_t(length - result.bytes);
        char *at = buffer + result.bytes;
        // A negative offset means reading from the current position; otherwise pread continues
        // past what is in, e.g. offset 100 with 40 bytes read asks at 140.
        const ssize_t n = offset < 0 ? ::read(fd, at, wanted) : ::pread(fd, at, wanted, off_t(offset + result.bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        // End of file: the result holds what came, with error left 0.
        if (n == 0)
            break;
        result.bytes += n;
    }
    return result;
}

} // namespace qf::platform
