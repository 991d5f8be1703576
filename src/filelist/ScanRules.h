#pragma once

#include "filelist/FolderScan.h"
#include "platform/FileTests.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace qf {

namespace platform {
class FolderEntry;
}

// The rules a scan applies to the entries it meets: which files a drop adds,
// which folders it does not enter, and how a failure counts.
namespace scan {

// Attribute values the scan tests for.
inline constexpr uint32_t HiddenSystemFolder = 22;          // hidden + system + folder
inline constexpr uint32_t HiddenSystemReparseFolder = 1046; // the same, a link or mount point

// Entries of a large folder between two yields.
inline constexpr unsigned EntriesPerYield = 1024;

// Where a folder's attribute value may differ from what name and mode say.
// Under the POSIX mapping a folder is never "system", so never 22 or 1046;
// file systems that keep DOS attributes can give it any value.
enum class DosAttributes {
    Absent, // POSIX mapping only
    Tagged, // a local file system where Samba stored attributes on this folder
    Kept,   // FAT, NTFS, SMB: every entry has its own
};
DosAttributes dosAttributesOf(const QByteArray &nativeFolder, const platform::PathStat &folderStat);

// True when the folder's attribute value is exactly 22 or 1046. Throws when
// the value is needed and cannot be read.
bool isHiddenSystemFolder(const QString &path, DosAttributes dos);

// The root of the file system tree or of a mounted file system: what a drive
// root is on Windows. NTFS marks its root hidden and system, so a mounted
// Windows partition would otherwise never be scanned.
bool isDriveRoot(const QByteArray &native);

// IsFolderPath, keeping what it learnt for the steps that follow.
bool statFolder(const QString &path, QByteArray &native, platform::PathStat &st);

// The failure code of the exception being handled (0 for one that is no Failure).
int failureCode();
// Failures that make the walk drop a folder from its folder list.
bool isDropCode(int code);

// The files of one folder that a drop adds, kept from the walk's listing of
// it so that the drop handler need not list the folder a second time.
struct FolderFiles
{
    QByteArray names; // each name followed by a NUL
    // For each name, whether the folder's listing gave it as a regular file
    // (see FileService::getFile).
    std::vector<bool> listedRegular;
};

// Keeps the entry in `files` when a drop adds it: its name does not start
// with "~", it passes FileExistsOnDisk and its attribute value, the one the
// extraction shows, is not exactly 34. A name that is not valid UTF-8 is kept
// too: its row holds the name's bytes escaped (decodeFileName), and the
// extraction reports it as a name it cannot read.
// With `options`, its selection applies too, what is left out is counted,
// and an entry whose look-up fails is named: `folder` is its folder's text,
// ending in "/".
void keepIfAdded(const platform::FolderEntry &entry, const QString &folder, FolderFiles &files, ScanOptions *options);

// What a scan makes of an entry that is not a folder it enters.
enum class FileVerdict : uint8_t {
    Taken,
    NoFile, // gone, or a folder after all
    Tilde,
    Excluded,
    NotSelected,
    Hidden,
    LinkToFolder,
    BrokenLink,
    Failed, // its look-up failed
};
struct FileOutcome
{
    FileVerdict verdict = FileVerdict::NoFile;
    int error = 0;              // errno, for Failed
    bool listedRegular = false; // for Taken: see FolderFiles
};
// The verdict on an entry: the part of keepIfAdded that looks at the entry,
// safe on any thread (it reads the options' selection only).
FileOutcome judgeFile(const platform::FolderEntry &entry, const ScanOptions *options);
// The rest: keeps a taken file's name, counts or names the others.
void keepFile(FileOutcome outcome, QByteArrayView name, const QString &folder, FolderFiles &files,
              ScanOptions *options);

// True when the name matches one of the shell patterns.
bool matchesAny(const QList<QByteArray> &globs, QByteArrayView name);
// Counts a failed look-up of `path` and names it with its reason.
void tellProblem(ScanOptions *options, const QString &path, int err);

} // namespace scan
} // namespace qf
