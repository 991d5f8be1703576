#pragma once

#include "platform/DosAttributes.h"
#include "platform/FileDescriptor.h"
#include "platform/FileTests.h"

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

struct __dirstream; // DIR of <dirent.h>, kept out of this header
struct dirent;

namespace qf::platform {

class FolderListing;
class FolderTree;

// What the folder scan asks of an entry that is not a folder: whether it is
// a file, and whether its attribute value is one that hides it.
struct FileProbe
{
    // FileExistsOnDisk for the entry.
    bool isFile = false;
    // Its attribute value has the Hidden bit...
    bool hidden = false;
    // ...and then this is the whole value, as pathAttributes gives it.
    uint32_t attributes = 0;
    // Not a file: the entry is a symbolic link to a folder, or one whose
    // target is not there; or its look-up failed with this errno value
    // (0 when it did not fail, or the entry is a folder).
    bool linkToFolder = false;
    bool brokenLink = false;
    int error = 0;
    // A file the listing gave as a regular file (not a link, FIFO, device...).
    bool listedRegular = false;
};

// One look-up of an entry of an open folder.
struct EntryStat
{
    int error = 0; // errno of a failed look-up, 0 when it succeeded
    bool folder = false;
    bool link = false; // the entry itself is a symbolic link
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    uint32_t modifiedNanoseconds = 0;
    uint32_t devMajor = 0;
    uint32_t devMinor = 0;
    uint64_t inode = 0;
};

// One entry of an open folder, as the listing gave it; valid until the
// listing moves on.
class FolderEntry
{
public:
    // The name as the system keeps it: bytes, not necessarily UTF-8.
    QByteArrayView name() const { return m_name; }
    bool isDotOrDotDot() const;
    // A real folder, never a symbolic link to one.
    bool isFolder() const;
    // FileExistsOnDisk for the entry: it can be reached through the folder
    // and is not a folder, links followed. Always one fstatat relative to the
    // folder: a folder that can be listed but not entered lists names that
    // cannot be reached, and those are no files.
    bool isFile() const;
    // isFile() and, where the entry's attribute value has the Hidden bit,
    // that value. On a local disk, where Samba may have stored a DOS
    // attribute word (user.DOSATTRIB) on any regular file, one call both
    // reaches the entry and reads its word, in place of the fstatat; the
    // value then comes from the word. It is worked out in full, as
    // pathAttributes does, only where name and mode alone would not tell:
    // a leading dot and no word, a word that cannot be read, a file system
    // that keeps attributes of its own.
    //
    // With `wordLater`, a regular file on a local disk is taken as the
    // listing gives it, its word left unread (and `hidden` false) for a
    // look-up that reads it anyway, once some entry of the folder has been
    // reached: a folder that can be listed but not entered lists names that
    // cannot be reached.
    FileProbe probeFile(bool wordLater = false) const;
    // A symbolic link, never what it names.
    bool isLink() const;
    // The entry looked up relative to its folder, links followed or not.
    EntryStat lookup(bool followLinks) const;

private:
    friend class FolderListing;
    friend class HeldEntries;
    unsigned char type() const;
    // The entry's path: the listing's path, "/" and the name.
    QByteArray path() const;
    // Samba's attribute word of the entry itself (not what a link names),
    // as lgetxattr reads it: the length, or -1 with errno set.
    qsizetype readDosAttrib(char *buffer, size_t size) const;

    const FolderListing *m_listing = nullptr;
    int m_folderFd = -1;
    const struct dirent *m_entry = nullptr;
    QByteArrayView m_name;
};

// A folder opened for listing, read with a range-for:
//
//     for (const FolderEntry &entry : listing) ...
//
// The entries come in the system's order, "." and ".." included. Most are
// answered by the type the listing gives; the others (links, file systems
// that give no type) take one fstatat relative to the open folder, which
// never opens anything. A read that fails throws the folder failure of its
// errno; the entries read before it stay read.
class FolderListing
{
public:
    // Follow: the folder the user named, reached through links as the system
    // resolves them. Refuse: a folder the program found in a listing; a
    // symbolic link in its place, even one swapped in since, is not entered.
    enum class Links { Follow, Refuse };

    FolderListing(const QByteArray &nativePath, Links links);
    // The folder `relative` of `tree` (see FolderTree), reached without
    // following any link; `nativePath` is its full path, which path() gives
    // and the few readings that go by path use.
    FolderListing(FolderTree &tree, QByteArrayView relative, const QByteArray &nativePath);
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    // The errno value of a failed open.
    int openError() const { return m_error; }
    // The folder's own device, from the open folder.
    std::optional<PathStat> stat() const;
    // The path the folder was opened with.
    const QByteArray &path() const { return m_path; }

    class Iterator
    {
    public:
        using value_type = FolderEntry;
        using difference_type = std::ptrdiff_t;

        const FolderEntry &operator*() const { return m_entry; }
        const FolderEntry *operator->() const { return &m_entry; }
        Iterator &operator++();
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return m_entry.m_entry == nullptr; }

    private:
        friend class FolderListing;
        explicit Iterator(FolderListing *listing) : m_listing(listing) { }
        FolderListing *m_listing;
        FolderEntry m_entry;
    };

    Iterator begin();
    std::default_sentinel_t end() const { return {}; }

private:
    friend class FolderEntry;
    friend class HeldEntries;
    void adopt(FileDescriptor fd);
    // The descriptor the listing reads (owned by m_dir); -1 when not open.
    int descriptor() const;
    const struct dirent *next();
    // Where the folder's file system keeps DOS attributes.
    std::optional<AttributeSource> attributeSource() const;

    struct __dirstream *m_dir = nullptr;
    int m_error = 0;
    QByteArray m_path;
    mutable std::optional<PathStat> m_stat;
    // Some entry was reached through the folder (entries are probed on
    // several threads at once).
    mutable std::atomic<bool> m_entryReached{false};
};

// The entries of a listing still to come, copied out of its buffer so that
// several threads may look them up at once: each stays valid while this
// lives and the listing stays open. A read that fails ends them; its failure
// is kept, and the entries read before it stay.
class HeldEntries
{
public:
    explicit HeldEntries(FolderListing &listing);
    HeldEntries(const HeldEntries &) = delete;
    HeldEntries &operator=(const HeldEntries &) = delete;

    const std::vector<FolderEntry> &entries() const { return m_entries; }
    std::exception_ptr failure() const { return m_failure; }

private:
    std::vector<char> m_store; // the entries' records, one after another
    std::vector<FolderEntry> m_entries;
    std::exception_ptr m_failure;
};

// A folder the user named and everything below it, reached one name at a time
// from open descriptors. The top folder is reached through links as the
// system resolves them (the user's choice); below it every step opens one
// name relative to the folder above with O_NOFOLLOW, so a symbolic link is
// never entered, not even one swapped in for a folder, or for a folder above
// it, while the tree is being walked. A folder below the top is named by its
// path relative to the top: names separated by "/", the empty path meaning
// the top itself. No path length limit applies beyond each name's own.
class FolderTree
{
public:
    // With `followLinks`, every step follows links as the system resolves
    // them (the user asked for it); loops are then the caller's to detect.
    explicit FolderTree(const QByteArray &nativePath, bool followLinks = false);
    ~FolderTree();
    FolderTree(const FolderTree &) = delete;
    FolderTree &operator=(const FolderTree &) = delete;

    // A tree of its own over the same top folder, for another thread: a
    // tree keeps the last folder it reached and is used by one thread at a
    // time. Null when no descriptor is left.
    std::unique_ptr<FolderTree> clone() const;

    bool isOpen() const { return m_top.isOpen(); }
    bool followsLinks() const { return m_follow; }
    // The errno value of a failed open of the top folder.
    int openError() const { return m_error; }
    // The folder at `relative` as it is now, its last name not followed:
    // Folder only for a real folder; a link, whatever it names, is Other.
    PathStat stat(QByteArrayView relative);

private:
    friend class FolderListing;
    FolderTree() = default;
    // A new descriptor open for reading the folder at `relative`; not open,
    // with errno set, where it cannot be had.
    FileDescriptor openFolder(QByteArrayView relative);
    // The descriptor of the folder holding the last name of `relative` (kept
    // by the tree: do not close), or -1 with errno set; the last name itself
    // goes to `name`.
    int parentOf(QByteArrayView relative, QByteArray &name);

    FileDescriptor m_top;
    int m_error = 0;
    bool m_follow = false;
    // The last parent reached, kept open: the walk reaches the subfolders of
    // one folder one after another.
    QByteArray m_parentPath;
    FileDescriptor m_parent;
};

// Entries' attribute words are read relative to the open folder where the
// kernel can (getxattrat, Linux 6.13), else by path. False makes every read
// go by path, as on older kernels (tests); true goes back to trying.
void setFolderRelativeXattrReads(bool enabled);

} // namespace qf::platform
