#include "platform/FileContent.h"

#include "base/Failure.h"
#include "platform/ContentOpen.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qf::platform {

namespace {

bool sameFile(const struct stat &st, const FileObject &file)
{
    return S_ISREG(st.st_mode) && major(st.st_dev) == file.devMajor && minor(st.st_dev) == file.devMinor
           && uint64_t(st.st_ino) == file.inode;
}

// Failures of an open that say the file may not or can no longer be read
// where the look-up found it, rather than that the system could not serve
// the read.
bool isRefusal(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ESTALE:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

} // namespace

uint64_t FileContent::size() const
{
    return m_file.size;
}

bool FileContent::open()
{
    if (m_state != State::Unopened)
        return m_state == State::Open;
    m_state = State::Refused;
    if (!m_file.isRegular || m_file.size == 0)
        return false;
    const QByteArray native = encodeFileName(m_file.path);
    if (!mayReadContent(m_file.size, m_file.mountId, native))
        return false;
    auto opened = [this](FileDescriptor fd) {
        m_fd = std::move(fd);
        m_reading = m_fd.get();
        m_state = State::Open;
        m_openError = 0;
        return true;
    };
    auto failed = [this](int error) {
        m_openError = error;
        return openFailed(error);
    };
    struct stat st
    { };
    // The inode the look-up held: nothing can stand in for it. Held open for
    // reading already, it is read through that very descriptor.
    if (m_entry.fileHandle >= 0 && m_entry.handleReadable) {
        m_reading = m_entry.fileHandle;
        m_state = State::Open;
        m_openError = 0;
        return true;
    }
    if (m_entry.fileHandle >= 0) {
        FileDescriptor fd(reopenForContent(m_entry.fileHandle, m_file.ownerUid));
        if (fd.isOpen())
            return opened(std::move(fd));
        if (errno != ENOENT && errno != EBADF)
            return failed(errno);
        // No /proc to reach it through: reached again below, and checked.
    }
    if (m_entry.inFolder() && m_entry.privateFolder && !m_file.isSymlink) {
        FileDescriptor fd(openEntryForContent(m_entry.folder, m_entry.name.constData(), m_file.ownerUid));
        if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0)
            return failed(errno);
        if (!sameFile(st, m_file))
            return failed(ESTALE);
        return opened(std::move(fd));
    }
    // O_PATH follows a link as the look-up did, and opens nothing on a device.
    const FileDescriptor handle(m_entry.inFolder()
                                        ? ::openat(m_entry.folder, m_entry.name.constData(), O_PATH | O_CLOEXEC)
                                        : ::open(native.constData(), O_PATH | O_CLOEXEC));
    if (!handle.isOpen() || ::fstat(handle.get(), &st) != 0)
        return failed(errno);
    if (!sameFile(st, m_file))
        return failed(ESTALE);
    // The link in /proc names the very file checked above, whatever has
    // happened to its path since.
    FileDescriptor fd(reopenForContent(handle.get(), m_file.ownerUid));
    if (!fd.isOpen())
        return failed(errno);
    return opened(std::move(fd));
}

ReadResult FileContent::read(uint64_t offset, char *buffer, qsizetype length)
{
    if (m_reading < 0 && (m_state == State::Open || !open())) {
        if (m_error != 0)
            return ReadResult{0, m_error};
        if (m_endedShort)
            return ReadResult{0, 0}; // the content ends where it was found to
        return ReadResult{0, m_openError != 0 ? m_openError : EACCES};
    }
    return readFully(m_reading, buffer, length, qint64(offset));
}

bool FileContent::openFailed(int err)
{
    if (!isRefusal(err))
        m_error = err;
    return false;
}

void FileContent::throwIfFailed() const
{
    if (m_error != 0)
        throw Failure::fromErrno(m_error);
    if (m_endedShort)
        throw Failure(FailureCode::InputPastEndOfFile, QStringLiteral("Input past end of file"));
}

bool FileContent::isReadable()
{
    return open();
}

const QByteArray *FileContent::start(qsizetype bytes)
{
    const qsizetype whole = qsizetype(std::min<uint64_t>(m_file.size, uint64_t(HeadBytes)));
    const qsizetype wanted = std::clamp<qsizetype>(bytes, 0, whole);
    if (!m_headRead) {
        m_headRead = true;
        if (m_file.isRegular && m_file.size == 0) {
            m_hasHead = true; // nothing to read, and nothing is opened
            return &m_head;
        }
        if (!open())
            return nullptr;
        m_hasHead = true;
    }
    if (!m_hasHead)
        return nullptr;
    if (m_head.size() < wanted) {
        const qsizetype from = m_head.size();
        m_head.resize(wanted);
        const ReadResult got = readFully(m_reading, m_head.data() + from, wanted - from, from);
        if (got.error != 0)
            m_error = got.error;
        else if (got.bytes < wanted - from)
            m_endedShort = true; // the file shrank since the look-up
        if (m_error != 0 || m_endedShort) {
            m_head.clear();
            m_hasHead = false;
            close();
            return nullptr;
        }
    }
    return &m_head;
}

bool FileContent::readAt(uint64_t offset, void *buffer, size_t length)
{
    const QByteArray *start = head();
    if (start == nullptr)
        return false;
    if (offset <= uint64_t(start->size()) && length <= uint64_t(start->size()) - offset) {
        std::memcpy(buffer, start->constData() + offset, length);
        return true;
    }
    if (m_reading < 0)
        return false;
    const ReadResult got = readFully(m_reading, static_cast<char *>(buffer), qsizetype(length), qint64(offset));
    if (got.bytes == qsizetype(length))
        return true;
    if (got.error != 0)
        m_error = got.error;
    else if (offset <= m_file.size && length <= m_file.size - offset)
        m_endedShort = true; // bytes the look-up saw are gone
    return false;
}

} // namespace qf::platform
