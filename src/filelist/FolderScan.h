#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/Operation.h"

namespace qf {

class PathList;
class Reporter;

// The folder walk's location tag in its reports.
inline const QString FolderScanTag = QStringLiteral("in Morvane2021/08/31.AddFolder.GetSubDirectories2016 ");

// Longest name and path the system accepts, in bytes of their UTF-8 form.
inline constexpr qsizetype MaxNameBytes = 255;
inline constexpr qsizetype MaxPathBytes = 4095;

// True when the folder name holds a control character (below 32, 127 to 159)
// or "?". A name that is not valid UTF-8 cannot be represented at all and so
// counts as odd too: give the raw bytes as the folder listing returns them.
bool HasOddNameChars(const QString &name);
bool HasOddNameChars(QByteArrayView rawName);

// The names (not paths) of the files of `folder` that match `pattern` ("*"
// and "*.*" match every name; otherwise shell wildcards, ignoring case, where
// a trailing ".*" also matches names without a dot), hidden and system files
// included, folders excluded, each passing FileExistsOnDisk, in the order the
// system lists them. Empty when the folder cannot be listed.
QStringList ListFilesInFolder(const QString &folder, const QString &pattern);

// The form a folder takes in a folder list: separators that are doubled or
// trailing removed, then one "/" appended; the root is "/", the empty
// text stays empty.
QString folderListEntry(const QString &folder);

// The folder walk. `folders` holds folder paths ending in "/"; the walk
// appends every subfolder it accepts, breadth first (level by level; within a
// level, parents in order and each parent's subfolders in the system's
// order), and removes folders it is denied or cannot find. Subfolders are
// skipped when their name is odd (HasOddNameChars), when they are symbolic
// links (so a link loop cannot make the walk endless), and, unless they are
// the root of a file system, when their attribute value is exactly 22 or
// 1046. Failures are reported to `reporter` under the folder scan's tag;
// denied and vanished folders are dropped silently.
//
// The walk yields through `operation` at least once per folder examined and
// once per subfolder listed (and every thousand or so entries of a large
// folder).
void GetSubDirectories2016(QStringList &folders, bool recurse, Reporter &reporter,
                           Operation &operation = Operation::unwatched());

// What a drop on the file list (or the batch command's path arguments) adds:
// each path that names a folder is walked and the files of its folders are
// appended folder by folder (leaving out names starting with "~" and files
// whose attribute value is exactly 34); any other path is appended unchanged.
// Returns the number of rows appended.
qsizetype AddDroppedPaths(const QStringList &paths, PathList &list, Reporter &reporter,
                          Operation &operation = Operation::unwatched());

// What the batch command selects in its scans, tested while the folders are
// read: a folder left out is never opened, a file left out is never looked up
// beyond what its test needs.
struct ScanSelection
{
    // Files directly in a named folder are at depth 1; -1: no limit.
    int maxDepth = -1;
    // Shell patterns: files and folders whose name matches one are left out;
    // with `names`, only files whose name matches one of them are taken.
    QList<QByteArray> exclude;
    QList<QByteArray> names;
    // Only files of at least or at most `size` bytes, or of exactly that size.
    enum class SizeTest { None, AtLeast, AtMost, Exactly } sizeTest = SizeTest::None;
    int64_t size = 0;
    // Only files last modified after `newerThan` / before `olderThan`
    // (nanoseconds since 1970).
    std::optional<int64_t> newerThan;
    std::optional<int64_t> olderThan;
    // Stay on the device of each named folder.
    bool oneFileSystem = false;
    // Follow links to folders (a link back to a folder above is not followed).
    bool follow = false;

    bool testsFileFacts() const { return sizeTest != SizeTest::None || newerThan || olderThan; }
};

// Options of the batch command's scans: take in what the drop leaves out as
// hidden (files whose attribute value is 34, folders whose value is 22 or
// 1046), select files, name what cannot be read, and count what the scan
// skipped, by reason.
struct ScanOptions
{
    bool includeHidden = false;
    // For a scan whose files are all looked up next, and their attribute
    // words read then anyway: a regular file on a local disk is taken as its
    // folder's listing gives it, its word unread, and the rows are marked for
    // the look-up to leave out a file whose value is exactly 34
    // (PathList::hiddenLeftToLookUp).
    bool hiddenByLookUp = false;
    bool marksHiddenLater() const { return hiddenByLookUp && !includeHidden; }
    ScanSelection select;
    // Told each folder that cannot be opened or read and each entry whose
    // look-up fails: its path and the reason.
    std::function<void(const QString &path, const QString &reason)> problem;
    // When set, takes the files of each folder as the walk takes them, in
    // place of the list: the rows, the length of their leading text naming
    // the folder the scan started from, and which of them the folders'
    // listings gave as regular files (see PathList).
    std::function<void(QStringList &&rows, qsizetype scanRootLength, std::vector<bool> &&listedRegular)> takeRows;
    struct Skipped
    {
        qsizetype hidden = 0;           // files and folders left out as hidden
        qsizetype tilde = 0;            // files whose name starts with "~"
        qsizetype badNames = 0;         // folders whose names are too long or odd
        qsizetype unreadable = 0;       // folders denied or gone
        qsizetype failed = 0;           // entries whose look-up failed
        qsizetype excluded = 0;         // names matching an excluding pattern
        qsizetype notSelected = 0;      // files --name, --size, --newer or --older left out
        qsizetype tooDeep = 0;          // folders below the depth limit, not read
        qsizetype otherDevice = 0;      // folders on another file system, not read
        qsizetype linksNotFollowed = 0; // links to folders
        qsizetype brokenLinks = 0;      // links to nothing
        qsizetype linkLoops = 0;        // links to a folder above them, with --follow
    } skipped;
};
qsizetype AddDroppedPaths(const QStringList &paths, PathList &list, Reporter &reporter, Operation &operation,
                          ScanOptions &options);

} // namespace qf
