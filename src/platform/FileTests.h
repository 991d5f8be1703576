#pragma once

#include "platform/HeldFolder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qf {

// The silent tests the program makes before it touches a path. None of them
// reports or throws; every failure, an empty path and a path holding a NUL
// character (which the system would cut short and so take for another path)
// give false. None of them opens the path, so a FIFO or a device is never
// read or waited on. Symbolic links are followed: a link counts as what it
// names, and a dangling one names nothing. PathExists (platform/PathExists.h),
// the program's plain file-exists test, is made the same way.

// True when the path would open as an existing file: it exists and is not a
// folder. A name that is not valid UTF-8 cannot be held in a QString and so
// never passes.
bool FileExistsOnDisk(const QString &path);

// True when the path names a folder.
bool IsFolderPath(const QString &path);

// True when the path names a regular file: not a folder, FIFO, socket or device.
bool IsRegularFilePath(const QString &path);

namespace platform {

// What one stat of a path (links followed) found.
struct PathStat
{
    enum class Kind { Missing, Folder, RegularFile, Other };
    Kind kind = Kind::Missing;
    // The device holding it.
    uint32_t devMajor = 0;
    uint32_t devMinor = 0;
    uint64_t inode = 0;

    bool exists() const { return kind != Kind::Missing; }
};

// When the path (links followed) was last modified, in nanoseconds since
// 1970; nothing when it cannot be looked up.
std::optional<int64_t> modifiedTime(const QString &path);

// The one stat behind every test above. Missing for every failure.
PathStat statPath(const QByteArray &nativePath);
PathStat statPath(const QString &path);

// IsFolderPath, telling besides whether the path's last name itself (not
// followed) was found a regular file: a hint for its look-up (see
// FileService::getFile), never an answer. A link is the one entry that takes
// a second stat.
bool isFolderPath(const QString &path, bool *regular = nullptr);

// IsFolderPath for many paths, most of them in a few folders (the lines of a
// list): each path's last name is looked up in its folder, held open for the
// next paths in it (see HeldFolder), which answers as the stat of the whole
// path does without walking its leading folders again. Once a held folder
// has been asked about a few names, it is listed, as a folder scan lists it:
// a name the listing shows as a regular file is no folder, without a stat of
// its own. Every other name (a link, a folder, an entry of another kind, a
// name not listed) is looked at as before. The listing goes with the held
// folder, so it is never older than the folder's hold.
class FolderPaths
{
public:
    // `regular`, when given, is set to whether the path's last name itself
    // (not followed) was found a regular file: a hint for its look-up (see
    // FileService::getFile), never an answer.
    bool isFolder(const QString &path, bool *regular = nullptr);

    // Names a held folder answers by a stat each before it is listed.
    static constexpr int ListAfter = 4;
    // A folder larger than this (its size as the system gives it) is not
    // listed: reading a large folder for the few names a hold answers costs
    // more than their stats.
    static constexpr int64_t MaxListedFolderBytes = 64 * 1024;

private:
    void list(int folder);

    HeldFolder m_folder;
    enum class Listing { NotYet, Taken, Refused } m_listing = Listing::NotYet;
    int m_askedInFolder = 0;
    // Of the held folder, as its listing found them; sorted. Short names,
    // most of them, are held without an allocation of their own.
    std::vector<std::string> m_regularNames;
};

} // namespace platform

} // namespace qf
