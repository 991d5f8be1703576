/*
 * Answers the silent path tests with stat and fstatat alone, never opening the file a path names.
 * statPath turns one stat into a PathStat, and the public tests read its kind.
 * FolderPaths::isFolder keeps each path's parent held through HeldFolder and asks fstatat there by
 * the last name. After ListAfter questions in one held folder it lists that folder once, and a
 * name the sorted listing shows as regular is answered without a stat. A new hold resets the
 * listing and the count, so a listing never outlives its folder.
 */
#include "platform/FileTests.h"

#include "platform/FileDescriptor.h"
#include "platform/NativePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

namespace qf {

namespace platform {

PathStat statPath(const QByteArray &nativePath)
{
    PathStat result;
    struct stat st;
    // An empty path, or one with an embedded NUL, is refused before stat, which would read only up
    // to the NUL and ask about another path; the result stays Missing.
    if (nativePath.isEmpty() || nativePath.contains('\0') || ::stat(nativePath.constData(), &st) != 0)
        return result;
    result.kind = S_ISDIR(st.st_mode)   ? PathStat::Kind::Folder
                  : S_ISREG(st.st_mode) ? PathStat::Kind::RegularFile
                                        : PathStat::Kind::Other;
    result.devMajor = major(st.st_dev);
    result.devMinor = minor(st.st_dev);
    result.inode = uint64_t(st.st_ino);
    return result;
}

std::optional<int64_t> modifiedTime(const QString &path)
{
    QByteArray native;
    struct stat st;
    if (!toNativePath(path, native) || native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return std::nullopt;
    // Seconds and nanoseconds merge into one count: 2 s and 5 ns give 2000000005.
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + int64_t(st.st_mtim.tv_nsec);
}

PathStat statPath(const QString &path)
{
    QByteArray native;
    return toNativePath(path, native) ? statPath(native) : PathStat();
}

namespace {

// Whether `name` in `folder` (or AT_FDCWD) names a folder, links followed;
// `regular` (when given) whether the entry itself is a regular file. The
// entry is looked at first: a regular file or a folder answers at once, only
// a link is followed.
bool namesFolder(int folder, const char *name, bool *regular)
{
    struct stat st;
    // The entry itself is stated first, so `regular` reports the entry and not what a link names.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (regular != nullptr)
        *regular = S_ISREG(st.st_mode);
    // Only a link takes the second, followed stat; a dangling link fails and gives false.
    if (S_ISLNK(st.st_mode) && ::fstatat(folder, name, &st, 0) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

} // namespace

bool isFolderPath(const QString &path, bool *regular)
{
    if (regular != nullptr)
        *regular = false;
    QByteArray native;
    return toNativePath(path, native) && !native.isEmpty() && !native.contains('\0')
           && namesFolder(AT_FDCWD, native.constData(), regular);
}

bool FolderPaths::isFolder(const QString &path, bool *regular)
{
    if (regular != nullptr)
        *regular = false;
    QByteArray native;
    if (!toNativePath(path, native))
        return false;
    // For "/a/b" the slash is at 2 and the folder is "/a"; for "/b" the slash is at 0 and the
    // folder is "/".
    const qsizetype slash = native.lastIndexOf('/');
    // The last name runs to the end of the path, where its NUL is.
    const QByteArrayView name = QByteArrayView(native).sliced(slash + 1);
    // A path of one name, a trailing slash, "." or "..": the whole path.
    if (slash < 0 || name.isEmpty() || name == "." || name == "..")
        return isFolderPath(path, regular);
    const QByteArrayView folderPath = slash == 0 ? QByteArrayView("/") : QByteArrayView(native).first(slash);
    // A held folder with the same path is reused. Otherwise a new one is opened with O_PATH, and
    // the listing state, the count and the names, which belonged to the old folder, are reset.
    int folder = m_folder.reuse(folderPath);
    if (folder < 0) {
        const QByteArray folderName = folderPath.toByteArray();
        m_folder.hold(folderName, 0, FileDescriptor(::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
        m_listing = Listing::NotYet;
        m_askedInFolder = 0;
        m_regularNames.clear();
        if (!m_folder.isOpen()) // the whole path gives the answer the path gives
            return isFolderPath(path, regular);
        folder = m_folder.get();
    }
    // The fifth name asked in one held folder (ListAfter is 4) starts the single listing; once
    // Taken or Refused, the folder is not listed again.
    if (++m_askedInFolder > ListAfter && m_listing == Listing::NotYet)
        list(folder);
    // Names missing from the listing are still stated, since a link or an entry made after the
    // listing may be a folder.
    if (m_listing == Listing::Taken
        && std::binary_search(m_regularNames.cbegin(), m_regularNames.cend(),
                              std::string_view(name.data(), size_t(name.size())), std::less<>())) {
        if (regular != nullptr)
            *regular = true;
        return false;
    }
    return namesFolder(folder, name.data(), regular);
}

void FolderPaths::list(int folder)
{
    // Refused is set first, so every early return leaves the folder unlisted for the rest of its
    // hold.
    m_listing = Listing::Refused;
    struct stat st;
    if (::fstat(folder, &st) != 0 || st.st_size > MaxListedFolderBytes)
        return;
    DIR *dir = openEntries(folder);
    if (dir == nullptr)
        return;
    // readdir returns null both at the end and on failure; only a changed errno tells them apart,
    // and a partial listing is dropped.
    errno = 0;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_REG)
            m_regularNames.emplace_back(entry->d_name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete) {
        m_regularNames.clear();
        return;
    }
    // Sorted so that isFolder can binary_search it with a string_view through std::less<>, without
    // building a string.
    std::sort(m_regularNames.begin(), m_regularNames.end());
    m_listing = Listing::Taken;
}

} // namespace platform

bool FileExistsOnDisk(const QString &path)
{
    const platform::PathStat st = platform::statPath(path);
    // A FIFO, device or socket counts as existing; only a folder or a missing path gives false.
    return st.exists() && st.kind != platform::PathStat::Kind::Folder;
}

bool IsFolderPath(const QString &path)
{
    return platform::isFolderPath(path);
}

bool IsRegularFilePath(const QString &path)
{
    return platform::statPath(path).kind == platform::PathStat::Kind::RegularFile;
}

} // namespace qf
