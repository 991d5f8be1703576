#include "platform/FolderListing.h"

#include "base/Failure.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qf::platform {

bool FolderEntry::isDotOrDotDot() const
{
    return m_name == "." || m_name == "..";
}

unsigned char FolderEntry::type() const
{
    return m_entry->d_type;
}

bool FolderEntry::isFolder() const
{
    if (type() == DT_DIR)
        return true;
    if (type() != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::fstatat(m_folderFd, m_entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool FolderEntry::isFile() const
{
    if (type() == DT_DIR)
        return false;
    struct stat st;
    return ::fstatat(m_folderFd, m_entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

FolderListing::FolderListing(const QByteArray &nativePath, Links links)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    QByteArray path = nativePath;
    if (links == Links::Refuse) {
        flags |= O_NOFOLLOW;
        // A trailing separator would make the system follow a link after all.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
    }
    m_fd = ::openat(AT_FDCWD, path.constData(), flags);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    m_dir = ::fdopendir(m_fd);
    if (m_dir == nullptr) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
    }
}

FolderListing::~FolderListing()
{
    if (m_dir != nullptr)
        ::closedir(m_dir); // closes m_fd too
}

std::optional<PathStat> FolderListing::stat() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    PathStat result;
    result.kind = PathStat::Kind::Folder;
    result.devMajor = major(st.st_dev);
    result.devMinor = minor(st.st_dev);
    return result;
}

const struct dirent *FolderListing::next()
{
    errno = 0;
    const struct dirent *entry = ::readdir(m_dir);
    if (entry == nullptr && errno != 0)
        throw Failure::fromErrno(errno, true);
    return entry;
}

FolderListing::Iterator FolderListing::begin()
{
    Iterator it(this);
    it.m_entry.m_folderFd = m_fd;
    if (m_dir != nullptr)
        ++it;
    return it;
}

FolderListing::Iterator &FolderListing::Iterator::operator++()
{
    const struct dirent *entry = m_listing->next();
    m_entry.m_entry = entry;
    m_entry.m_name = entry ? QByteArrayView(entry->d_name, qsizetype(std::strlen(entry->d_name))) : QByteArrayView();
    return *this;
}

} // namespace qf::platform
