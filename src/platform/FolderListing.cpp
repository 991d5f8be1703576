/*
 * Lists folders through open descriptors and answers questions about each entry relative to its
 * folder, so no look-up goes by full path unless it has to. FolderListing wraps a directory stream
 * opened either by path or through a FolderTree. Its Iterator hands out FolderEntry views into the
 * stream's buffer, which the next read may reuse; HeldEntries copies them out so they stay valid.
 * FolderEntry answers with the listing's d_type where it can, and otherwise with an fstatat on the
 * listing's descriptor. probeFile also reads Samba's attribute word and records in the listing's
 * atomic flag that some entry was reached. FolderTree walks relative paths one name at a time and
 * keeps the last parent folder it reached open.
 */
#include "platform/FolderListing.h"

#include "base/Failure.h"
#include "platform/Attributes.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"
#include "platform/XattrAt.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qf::platform {

namespace {

constexpr const char *SambaDosAttrib = "user.DOSATTRIB";

// Both values are compared because a system may define them as different numbers.
bool isUnsupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP;
}

} // namespace

bool FolderEntry::isDotOrDotDot() const
{
    return m_name == "." || m_name == "..";
}

unsigned char FolderEntry::type() const
{
    return m_entry->d_type;
}

// DT_UNKNOWN comes from file systems that fill in no type; the fstatat then does not follow links,
// so a link to a folder gives false.
bool FolderEntry::isFolder() const
{
    if (type() == DT_DIR)
        return true;
    if (type() != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::fstatat(m_folderFd, m_entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Only DT_DIR is answered without a call. Every other type, DT_REG included, still takes an
// fstatat that follows links, so a dangling link or an entry of a folder that cannot be entered
// gives false.
bool FolderEntry::isFile() const
{
    if (type() == DT_DIR)
        return false;
    struct stat st;
    return ::fstatat(m_folderFd, m_entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderEntry::isLink() const
{
    if (type() != DT_UNKNOWN)
        return type() == DT_LNK;
    struct stat st;
    return ::fstatat(m_folderFd, m_entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// On failure only `error` is set and every other field keeps its zero.
EntryStat FolderEntry::lookup(bool followLinks) const
{
    EntryStat result;
    struct stat st;
    if (::fstatat(m_folderFd, m_entry->d_name, &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        result.error = errno;
        return result;
    }
    result.folder = S_ISDIR(st.st_mode);
    result.link = S_ISLNK(st.st_mode);
    result.size = int64_t(st.st_size);
    result.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    result.modifiedNanoseconds = uint32_t(st.st_mtim.tv_nsec);
    result.devMajor = major(st.st_dev);
    result.devMinor = minor(st.st_dev);
    result.inode = uint64_t(st.st_ino);
    return result;
}

QByteArray FolderEntry::path() const
{
    // The separator is added only when missing, so a listing of "/" and the name "a" give "/a",
    // not "//a".
    QByteArray path = m_listing->path();
    if (!path.endsWith('/'))
        path += '/';
    return path + m_name.toByteArray();
}

qsizetype FolderEntry::readDosAttrib(char *buffer, size_t size) const
{
    // The path is passed as a callable, so it is built only if that callable is called.
    return qsizetype(getXattrAt(
            m_folderFd, m_entry->d_name, false, [this] { return path(); }, SambaDosAttrib, buffer, size));
}

FileProbe FolderEntry::probeFile(bool wordLater) const
{
    FileProbe probe;
    const unsigned char kind = type();
    // A folder entry comes back with every field false and `error` 0.
    if (kind == DT_DIR)
        return probe;
    // Unknown when the folder cannot be examined: then every value is worked out in full.
    const std::optional<AttributeSource> source = m_listing->attributeSource();
    // The shortcut makes no system call at all: `isFile` is true, `hidden` stays false and
    // `attributes` stays 0. It is allowed only once some other entry's read proved that the folder
    // can be entered.
    if (wordLater && kind == DT_REG && source == AttributeSource::LocalXattr
        && m_listing->m_entryReached.load(std::memory_order_relaxed)) {
        probe.isFile = true;
        probe.listedRegular = true;
        return probe;
    }

    // The stored word: Absent where the file system keeps none for this
    // entry, so that its value is mapped from name and mode.
    enum class Word { Absent, Stored, Unknown } word = Word::Unknown;
    uint32_t value = 0;
    bool reached = false;
    if (kind == DT_REG && source == AttributeSource::LocalXattr) {
        char buffer[256];
        // A word longer than the buffer fails with ERANGE, which the branches below handle.
        const qsizetype n = readDosAttrib(buffer, sizeof buffer);
        if (n >= 0) {
            // A successful read already reached the entry, so the fstatat below is skipped. The
            // flag is relaxed because it is only a hint and no other data is read through it.
            reached = true;
            m_listing->m_entryReached.store(true, std::memory_order_relaxed);
            const std::optional<uint32_t> dos = parseSambaDosAttrib(buffer, size_t(n));
            // A word that does not parse counts as no word: the value is then mapped from name and
            // mode.
            word = dos ? Word::Stored : Word::Absent;
            if (dos)
                value = mapDosAttributes(*dos, false, false);
        } else if (errno == ENODATA) {
            reached = true;
            m_listing->m_entryReached.store(true, std::memory_order_relaxed);
            word = Word::Absent;
        } else if (errno == ERANGE || isUnsupported(errno)) {
            // A longer word, or a file system that keeps none after all: the
            // full reading below deals with both.
            reached = true;
        }
        // Anything else, such as EACCES for a folder that cannot be entered
        // or a file that cannot be read, leaves the answer to the fstatat.
    }
    // The fstatat follows links, so a link counts as a file when its target is one.
    if (!reached) {
        struct stat st;
        if (::fstatat(m_folderFd, m_entry->d_name, &st, 0) != 0) {
            const int err = errno;
            // A link whose target is gone is no failure of the walk.
            if ((err == ENOENT || err == ELOOP) && isLink())
                probe.brokenLink = true;
            else
                probe.error = err;
            return probe;
        }
        if (S_ISDIR(st.st_mode)) {
            probe.linkToFolder = true; // the listing gave no folder: a link to one
            return probe;
        }
        // Samba's word is kept only on regular files and folders.
        const bool untagged = source == AttributeSource::LocalXattr && kind != DT_REG && kind != DT_UNKNOWN;
        if (source == AttributeSource::Posix || untagged)
            word = Word::Absent;
    }
    probe.isFile = true;
    probe.listedRegular = kind == DT_REG;

    // For example, "notes.txt" with no word returns at once with `hidden` false, while ".profile"
    // with no word takes the full reading below.
    if (word == Word::Absent && !m_name.startsWith('.'))
        return probe; // mapped from name and mode: Hidden only for a leading dot
    // Unknown covers ERANGE, an unsupported word, an unknown attribute source and sources other
    // than Posix, which keep attributes of their own.
    if (word == Word::Unknown || word == Word::Absent) {
        try {
            value = nativePathAttributes(path(), decodeFileName(m_name), false);
        } catch (const Failure &) {
            return probe; // a value that cannot be read hides nothing
        }
    }
    probe.hidden = (value & Attr::Hidden) != 0;
    // `attributes` stays 0 unless the Hidden bit is set, as FileProbe promises.
    probe.attributes = probe.hidden ? value : 0;
    return probe;
}

namespace {

constexpr int StepFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes what `fd` holds and takes `next`, errno kept as the open of `next` left it.
void replaceKeepingErrno(FileDescriptor &fd, int next)
{
    // reset closes the old descriptor, and a failing close would overwrite the errno that the
    // caller reads after a failed openat.
    const int saved = errno;
    fd.reset(next);
    errno = saved;
}

} // namespace

FolderTree::FolderTree(const QByteArray &nativePath, bool followLinks) : m_follow(followLinks)
{
    // The top folder always follows links. O_PATH needs no read permission on the folder itself.
    m_top.reset(::openat(AT_FDCWD, nativePath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_top.isOpen())
        m_error = errno;
}

std::unique_ptr<FolderTree> FolderTree::clone() const
{
    // The cached parent is not copied, so the clone walks afresh from its own duplicate of the
    // top.
    std::unique_ptr<FolderTree> copy(new FolderTree);
    copy->m_follow = m_follow;
    copy->m_error = m_error;
    if (m_top.isOpen()) {
        // The duplicate shares the open folder, so it still refers to the same folder even if the
        // path has changed since. When the process has no descriptor left it fails and the clone
        // is null.
        copy->m_top.reset(::fcntl(m_top.get(), F_DUPFD_CLOEXEC, 0));
        if (!copy->m_top.isOpen())
            return nullptr;
    }
    return copy;
}

FolderTree::~FolderTree() = default;

int FolderTree::parentOf(QByteArrayView relative, QByteArray &name)
{
    if (!m_top.isOpen()) {
        errno = m_error;
        return -1;
    }
    // For example, "a/b/c" gives the name "c" and the parent path "a/b"; "c" has no slash, so its
    // parent is the top itself.
    const qsizetype slash = relative.lastIndexOf('/');
    name = relative.sliced(slash + 1).toByteArray();
    if (slash < 0)
        return m_top.get();
    const QByteArrayView parentPath = relative.first(slash);
    if (m_parent.isOpen() && parentPath == m_parentPath)
        return m_parent.get();
    // The cache is cleared before the walk, so a walk that fails leaves no stale parent behind.
    m_parent.reset();
    m_parentPath.clear();
    FileDescriptor reached; // below the top
    qsizetype from = 0;
    // For "a/b" the steps are "a" (0 to 1) and "b" (2 to the end, 3). `from` then becomes 4 and
    // the loop ends. An empty name, as in "a//b", makes openat fail with ENOENT.
    while (from <= parentPath.size()) {
        qsizetype to = parentPath.indexOf('/', from);
        if (to < 0)
            to = parentPath.size();
        const QByteArray step = parentPath.sliced(from, to - from).toByteArray();
        const int at = reached.isOpen() ? reached.get() : m_top.get();
        // Each step is opened relative to the one before. That step descriptor is closed as soon
        // as the next one opens, so only the final parent stays open.
        replaceKeepingErrno(reached, ::openat(at, step.constData(), m_follow ? StepFlags & ~O_NOFOLLOW : StepFlags));
        if (!reached.isOpen())
            return -1;
        from = to + 1;
    }
    m_parent = std::move(reached);
    m_parentPath = parentPath.toByteArray();
    return m_parent.get();
}

FileDescriptor FolderTree::openFolder(QByteArrayView relative)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (m_follow ? 0 : O_NOFOLLOW);
    // The top was opened with O_PATH, which cannot be listed, so "." is opened again from it with
    // O_RDONLY.
    if (relative.isEmpty()) {
        if (!m_top.isOpen()) {
            errno = m_error;
            return {};
        }
        return FileDescriptor(::openat(m_top.get(), ".", flags));
    }
    QByteArray name;
    const int parent = parentOf(relative, name);
    if (parent < 0)
        return {};
    return FileDescriptor(::openat(parent, name.constData(), flags));
}

PathStat FolderTree::stat(QByteArrayView relative)
{
    PathStat result;
    struct stat st;
    if (relative.isEmpty()) {
        // fstat works on an O_PATH descriptor. When any look-up fails, the result is a default
        // PathStat.
        if (!m_top.isOpen() || ::fstat(m_top.get(), &st) != 0)
            return result;
    } else {
        QByteArray name;
        const int parent = parentOf(relative, name);
        if (parent < 0 || ::fstatat(parent, name.constData(), &st, m_follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return result;
    }
    if (S_ISDIR(st.st_mode))
        result.kind = PathStat::Kind::Folder;
    else if (S_ISREG(st.st_mode))
        result.kind = PathStat::Kind::RegularFile;
    else
        result.kind = PathStat::Kind::Other;
    result.devMajor = major(st.st_dev);
    result.devMinor = minor(st.st_dev);
    result.inode = uint64_t(st.st_ino);
    return result;
}

void setFolderRelativeXattrReads(bool enabled)
{
    setXattrAtEnabled(enabled);
}

FolderListing::FolderListing(const QByteArray &nativePath, Links links)
{
    // Both constructors end in adopt, which records the errno of a failed open for openError.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    m_path = nativePath;
    if (links == Links::Refuse) {
        flags |= O_NOFOLLOW;
        // A trailing separator would make the system follow a link after all.
        while (m_path.size() > 1 && m_path.endsWith('/'))
            m_path.chop(1);
    }
    adopt(FileDescriptor(::openat(AT_FDCWD, m_path.constData(), flags)));
}

FolderListing::FolderListing(FolderTree &tree, QByteArrayView relative, const QByteArray &nativePath)
    : m_path(nativePath)
{
    adopt(tree.openFolder(relative));
}

void FolderListing::adopt(FileDescriptor fd)
{
    if (!fd.isOpen()) {
        m_error = errno;
        return;
    }
    // fdopendir takes the descriptor only on success. On failure `fd` is not released, so its
    // destructor closes it.
    m_dir = ::fdopendir(fd.get());
    if (m_dir == nullptr) {
        m_error = errno;
        return;
    }
    fd.release(); // closed with the listing
}

int FolderListing::descriptor() const
{
    return m_dir != nullptr ? ::dirfd(m_dir) : -1;
}

FolderListing::~FolderListing()
{
    if (m_dir != nullptr)
        ::closedir(m_dir); // closes its descriptor too
}

std::optional<PathStat> FolderListing::stat() const
{
    // Only a successful fstat is cached, so a failed one is tried again on the next call.
    if (m_stat)
        return m_stat;
    struct stat st;
    if (descriptor() < 0 || ::fstat(descriptor(), &st) != 0)
        return std::nullopt;
    PathStat result;
    result.kind = PathStat::Kind::Folder;
    result.devMajor = major(st.st_dev);
    result.devMinor = minor(st.st_dev);
    result.inode = uint64_t(st.st_ino);
    m_stat = result;
    return result;
}

std::optional<AttributeSource> FolderListing::attributeSource() const
{
    // Asked for every entry: a source found wanting while this folder was
    // read is given up for the rest of it too.
    const std::optional<PathStat> own = stat();
    if (!own)
        return std::nullopt;
    return attributeSourceFor(own->devMajor, own->devMinor, m_path.constData());
}

const struct dirent *FolderListing::next()
{
    // readdir returns null both at the end and on error, and only a nonzero errno tells the two
    // apart.
    errno = 0;
    const struct dirent *entry = ::readdir(m_dir);
    if (entry == nullptr && errno != 0)
        throw Failure::fromErrno(errno, true);
    return entry;
}

FolderListing::Iterator FolderListing::begin()
{
    Iterator it(this);
    it.m_entry.m_listing = this;
    it.m_entry.m_folderFd = descriptor();
    // An unopened listing leaves the entry null, so begin already equals end.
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

HeldEntries::HeldEntries(FolderListing &listing)
{
    constexpr size_t Align = alignof(struct dirent);
    std::vector<size_t> offsets;
    try {
        for (const FolderEntry &entry : listing) {
            const auto *record = reinterpret_cast<const char *>(entry.m_entry);
            // Only the header and the name with its NUL are copied. For example, a name starting
            // at byte 19 with 3 bytes takes 23 bytes, rounded up to 24 when Align is 8, so that
            // the next record starts aligned.
            const size_t size = offsetof(struct dirent, d_name) + size_t(entry.m_name.size()) + 1;
            // Offsets are kept rather than pointers, because every insert may move the store.
            offsets.push_back(m_store.size());
            m_store.insert(m_store.end(), record, record + size);
            m_store.resize((m_store.size() + Align - 1) / Align * Align);
        }
    } catch (...) {
        // A failed read ends the loop. The records copied before it are kept, and the failure is
        // left for the caller to rethrow.
        m_failure = std::current_exception();
    }
    // Only now, with the store grown for good, may entries point into it.
    m_entries.reserve(offsets.size());
    for (const size_t offset : offsets) {
        FolderEntry entry;
        entry.m_listing = &listing;
        entry.m_folderFd = listing.descriptor();
        entry.m_entry = reinterpret_cast<const struct dirent *>(m_store.data() + offset);
        entry.m_name = QByteArrayView(entry.m_entry->d_name, qsizetype(std::strlen(entry.m_entry->d_name)));
        m_entries.push_back(entry);
    }
}

} // namespace qf::platform
