#pragma once

#include "base/WorkerPool.h"
#include "filelist/ScanRules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qf {

struct ScanOptions;

namespace platform {
class FolderListing;
class FolderTree;
} // namespace platform

namespace scan {

// Where a folder the walk found lies: its path below the folder the caller
// named, whose tree reaches it without following links (or, with --follow,
// through them).
struct FoundFolder
{
    // A folder on the way down from the named folder, for finding loops
    // when links are followed.
    struct Ancestor
    {
        uint32_t devMajor = 0;
        uint32_t devMinor = 0;
        uint64_t inode = 0;
        std::shared_ptr<const Ancestor> above;
    };

    std::shared_ptr<platform::FolderTree> tree;
    QByteArray relative;
    // With --follow only: the folder itself and every one above it.
    std::shared_ptr<const Ancestor> ancestors;
    // The device of the named folder, for --one-file-system.
    uint32_t topMajor = 0;
    uint32_t topMinor = 0;
};

// What the batch command's selection makes of a subfolder.
enum class SubfolderVerdict : uint8_t { Entered, Excluded, TooDeep, OtherDevice, Loop };

// One entry of a folder as its reading found it ("." and ".." left out).
struct ReadEntry
{
    uint32_t nameAt = 0; // in FolderRead::names
    uint32_t nameSize = 0;
    // A subfolder the walk considers: a real folder or, with --follow, a
    // link to one.
    bool folder = false;
    FileOutcome file; // for the others, when files are wanted
    SubfolderVerdict subfolder = SubfolderVerdict::Entered;
    // What a subfolder is, with --follow.
    uint32_t devMajor = 0;
    uint32_t devMinor = 0;
    uint64_t inode = 0;
};

// A folder read through: every entry with what the scan's rules make of it,
// worked out by whichever thread read the folder; the walk then takes them
// in order on its own thread, where it counts, yields and reports.
struct FolderRead
{
    int openError = 0; // errno of a failed open; nothing was read
    // The failure that ended the reading after `entries`, if any.
    std::exception_ptr failure;
    QByteArray names;
    std::vector<ReadEntry> entries;

    QByteArrayView name(const ReadEntry &e) const { return QByteArrayView(names).sliced(e.nameAt, e.nameSize); }
};

// Reads the open folder, which is `where` at `level` (0 for a folder the
// caller named); with `wantFiles`, the verdict on each file too. With
// `judges` above 1, the entries of a big folder are judged on that many
// threads: the reading is the same, sooner where each look-up waits on a
// server.
FolderRead readFolder(platform::FolderListing &listing, const FoundFolder &where, int level, const ScanOptions *options,
                      bool wantFiles, int judges = 1);

// Reads the folders the walk will come to, ahead of it, on worker threads:
// the walk hands over each subfolder as it finds it (breadth first, so in the
// order it will take them) and takes the readings back in that order. At most
// a window of folders is read ahead of the walk.
//
// A worker never opens a folder that the walk would not open: it leaves to the
// walk every folder that is no longer a folder and every one whose attribute
// value the walk must test first (on file systems that keep DOS attributes).
// Destroying the pool never waits on a folder (see WorkerPool).
class FolderReadAhead
{
public:
    FolderReadAhead(int workers, const ScanOptions *options, bool wantFiles);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    // The workers for a walk of the folder: one per core, more on network
    // and FUSE file systems; QUILLFACET_WORKERS in the environment sets it.
    // 1 means the walk reads every folder itself.
    static int workersFor(const QByteArray &nativeFolder);

    int workerCount() const { return m_pool ? m_pool->workerCount() : 0; }
    // The threads that judge the entries of one big folder (see readFolder):
    // more than one only where each request waits on a server.
    int judges() const;
    // Workers of pools already destroyed that are still reading a folder. A
    // process that ends while there are any ends without running its exit
    // handlers, which would free what such a worker may still use.
    static int workersLeftRunning() { return WorkerPool::workersLeftRunning(); }

    void submit(const QString &key, const FoundFolder &where, const QByteArray &native, int level);
    // The reading of the folder submitted as `key`, once done. Nothing when
    // it was not submitted, a worker left it to the walk, or `stopped` says
    // to give up while waiting. Folders submitted before it and not taken are
    // given up. While it waits, `idle` is called now and then.
    std::optional<FolderRead> take(const QString &key, const std::function<void()> &idle,
                                   const std::function<bool()> &stopped);

private:
    struct Job;
    struct Shared;

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<WorkerPool> m_pool;
};

} // namespace scan
} // namespace qf
