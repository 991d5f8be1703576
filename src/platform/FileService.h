#pragma once

#include "platform/FileTime.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace qf {

namespace platform {
class FileContent;
struct EntryPlace;
} // namespace platform

// Attribute bits as the program numbers them.
namespace Attr {
inline constexpr uint32_t ReadOnly = 1;
inline constexpr uint32_t Hidden = 2;
inline constexpr uint32_t System = 4;
inline constexpr uint32_t Volume = 8;
inline constexpr uint32_t Directory = 16;
inline constexpr uint32_t Archive = 32;
inline constexpr uint32_t Alias = 64;
inline constexpr uint32_t Compressed = 128;
// Used only for folders in the folder scan: a symbolic link or mount point.
inline constexpr uint32_t ReparsePoint = 1024;
// Exactly this value (34) marks a file the folder scan leaves out as hidden.
inline constexpr uint32_t HiddenArchiveFile = Hidden | Archive;
} // namespace Attr

// One file as one statx saw it. Everything but the type description, the
// short names and the version comes from that single call.
struct FileObject
{
    QString path;            // the absolute, cleaned path (no symlink resolution)
    QString name;            // the last component
    uint64_t size = 0;       // bytes (of the link target when the path is a link)
    uint32_t attributes = 0; // eight attribute bits (Attr), never above 255
    FileTime created;        // birth time; invalid when the file system keeps none
    FileTime accessed;
    FileTime modified;
    FileTime changed; // the inode's last change (ctime)
    uint64_t mountId = 0;
    uint64_t inode = 0;
    uint32_t mode = 0; // type and permission bits (st_mode) of what the path names
    uint32_t ownerUid = 0;
    uint32_t groupGid = 0;
    uint32_t links = 0; // hard links
    uint32_t devMajor = 0;
    uint32_t devMinor = 0;
    bool isSymlink = false;
    bool isRegular = false;
};

// A file's type as shared-mime-info names it ("text/plain") and describes it
// ("plain text document").
struct FileType
{
    QString name;
    QString description;
};

// The file-system service: properties of files for the extraction run. One
// instance serves a whole run and keeps caches (mount table, type descriptions,
// per-mount attribute source). Every call that fails throws qf::Failure.
class FileService
{
public:
    FileService();
    ~FileService();
    FileService(const FileService &) = delete;
    FileService &operator=(const FileService &) = delete;

    // The file object of a path; fails (53 "File not found", 70 permission
    // denied, 75 other) when the path names no existing file. A folder is not
    // a file. Takes one statx, before any content of the file is read; the
    // file (and, for a link, what it names) is held until the next look-up,
    // and every fact taken of it meanwhile is of that very inode. A name
    // whose bytes are not UTF-8 (held escaped, see platform::decodeFileName)
    // is asked for by those very bytes.
    // `scanRootLength`, for a path a folder scan found: the length of its
    // leading text that names the folder the scan started from (ending in
    // "/"). That folder is reached as the system resolves it; the folders
    // below it without following any link, so a link put in place of one
    // since the scan fails the look-up instead of leading elsewhere. 0: the
    // path as the user named it, links followed.
    // `listedRegular`: the path was seen as a regular file where it was
    // listed (by a scan's listing, or the look a list's line had). In a
    // folder only this user and root can change, on a file system that is
    // not the kernel's own, the file is then opened for reading by its name
    // (never following a link, never waiting on a FIFO) and held so; anything
    // else found there is looked up as any path is.
    FileObject getFile(const QString &path, qsizetype scanRootLength = 0, bool listedRegular = false);
    // A file a folder scan has just found, when nothing but its path and
    // name is wanted of it: no system call; its other facts are unset.
    // A path with a ".." step is looked up, as getFile does.
    FileObject foundFile(const QString &path, qsizetype scanRootLength);
    // Where the last look-up found `file`, while the folder it asked in and
    // the file itself are still held: valid only until the next look-up.
    // Invalid for any other file.
    platform::EntryPlace entryOf(const FileObject &file) const;
    // The target of the link the last look-up found as `file`, read from
    // that very link; throws for any other file.
    QByteArray linkTargetOf(const FileObject &file) const;

    // The stored 8.3 name, or the long name where the file system keeps none.
    QString shortName(const FileObject &file);
    // The full path with each component in its short form where one is stored.
    QString shortPath(const FileObject &file);
    // The mount point of the file's file system, e.g. "/" or "/home".
    QString drive(const FileObject &file);
    // The folder holding the file: the path without its last component ("/" at the top).
    QString parentFolder(const FileObject &file);
    // The type registered for the file, as QMimeDatabase::mimeTypeForFile
    // gives it for the path: by the name's patterns, and by content only where
    // the name matches none or several (never read from an empty file or a
    // kernel file system; see platform::mayReadContent). FIFOs, devices and
    // sockets are typed as such. What a name decides is kept for the run.
    FileType type(const FileObject &file);
    // The same, reading what content it needs through `content` (the file's
    // one reader, shared with fileVersion).
    FileType type(const FileObject &file, platform::FileContent &content);
    // The type's description alone, e.g. "plain text document".
    QString typeDescription(const FileObject &file) { return type(file).description; }

    // The extension of a path's last component without its dot; empty when none.
    static QString extensionName(const QString &path) { return extensionOf(path).toString(); }
    static QStringView extensionOf(QStringView path);
    // "a.b.c.d" from the file's version resource; empty for files without one,
    // for missing files and for everything that is not a regular file.
    static QString fileVersion(const QString &path);
    // The same for a file object just taken: files that are not regular or
    // too small to hold a version are answered without touching the disk.
    static QString fileVersion(const FileObject &file);
    static QString fileVersion(const FileObject &file, platform::FileContent &content);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qf
