#pragma once

#include <QtGlobal>

#include <dirent.h>

namespace qf::platform {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) { }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// The entries of the folder that `folder` holds (any descriptor of it, an
// O_PATH one included), read from a descriptor of their own: a stream to
// read with readdir and end with closedir; null, errno set, where the
// folder cannot be read.
DIR *openEntries(int folder);

// What a read of many bytes got: how many, and the errno value that stopped
// it (0 when it stopped at the end of the file or with the buffer full).
struct ReadResult
{
    qsizetype bytes = 0;
    int error = 0;
};

// Reads until `length` bytes are in, the file ends or a read fails; an
// interrupted read is retried. With an offset, reads there (the file position
// stays); without, from the current position on.
ReadResult readFully(int fd, char *buffer, qsizetype length, qint64 offset = -1);

} // namespace qf::platform
