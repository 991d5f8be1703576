#include "filelist/FolderReads.h"

#include "filelist/FolderScan.h"
#include "platform/FileNames.h"
#include "platform/FolderListing.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

namespace qf::scan {

namespace {

constexpr int SlowFileSystemWorkers = 16;
// Folders read ahead of the walk, at most, per worker.
constexpr size_t FoldersAheadPerWorker = 64;

// The selection's verdict on a subfolder the walk would otherwise enter.
SubfolderVerdict judgeSubfolder(const platform::FolderEntry &entry, const FoundFolder &where, int level,
                                const ScanSelection &select, ReadEntry &read)
{
    if (matchesAny(select.exclude, entry.name()))
        return SubfolderVerdict::Excluded;
    // Its files would lie at depth level + 2.
    if (select.maxDepth >= 0 && level + 2 > select.maxDepth)
        return SubfolderVerdict::TooDeep;
    if (!select.oneFileSystem && !select.follow)
        return SubfolderVerdict::Entered;
    const platform::EntryStat st = entry.lookup(select.follow);
    if (st.error != 0)
        return SubfolderVerdict::Entered; // its own reading says why it cannot be read
    if (select.oneFileSystem && (st.devMajor != where.topMajor || st.devMinor != where.topMinor))
        return SubfolderVerdict::OtherDevice;
    if (select.follow) {
        for (const FoundFolder::Ancestor *a = where.ancestors.get(); a != nullptr; a = a->above.get())
            if (a->devMajor == st.devMajor && a->devMinor == st.devMinor && a->inode == st.inode)
                return SubfolderVerdict::Loop;
    }
    read.devMajor = st.devMajor;
    read.devMinor = st.devMinor;
    read.inode = st.inode;
    return SubfolderVerdict::Entered;
}

} // namespace

namespace {

// A new entry of the reading, its name kept with the others.
ReadEntry named(FolderRead &read, const platform::FolderEntry &entry)
{
    const QByteArrayView raw = entry.name();
    ReadEntry e;
    e.nameAt = uint32_t(read.names.size());
    e.nameSize = uint32_t(raw.size());
    read.names.append(raw.data(), raw.size());
    return e;
}

// What the scan makes of one entry (all but its name).
void judgeEntry(const platform::FolderEntry &entry, const FoundFolder &where, int level, const ScanOptions *options,
                bool wantFiles, ReadEntry &e)
{
    const bool follow = options && options->select.follow;
    const QByteArrayView raw = entry.name();
    e.folder = entry.isFolder() || (follow && entry.isLink() && entry.lookup(true).folder);
    if (!e.folder) {
        if (wantFiles)
            e.file = judgeFile(entry, options);
    } else if (options && raw.size() <= MaxNameBytes && !HasOddNameChars(raw)) {
        e.subfolder = judgeSubfolder(entry, where, level, options->select, e);
    }
}

// Entries judged by one thread at a time, and the fewest worth more threads.
constexpr size_t JudgedTogether = 16;
constexpr size_t FewestForHelpers = 256;
// Threads that judge entries beside the readers, at most, in the whole process.
std::atomic<int> spareJudges{32};

// Runs `judgeOne(k)` for k < count on this thread and up to `helpers` more,
// which take the entries a stretch at a time.
template<typename JudgeOne>
void judgeOnThreads(size_t count, int helpers, JudgeOne judgeOne)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t from; (from = next.fetch_add(JudgedTogether)) < count;)
            for (size_t k = from; k < std::min(count, from + JudgedTogether); ++k)
                judgeOne(k);
    };
    std::vector<std::thread> threads;
    int taken = 0;
    for (; taken < helpers; ++taken) {
        if (spareJudges.fetch_sub(1) <= 0) {
            spareJudges.fetch_add(1);
            break;
        }
        try {
            threads.emplace_back(work);
        } catch (...) {
            spareJudges.fetch_add(1); // no thread to be had: fewer judge
            break;
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();
    spareJudges.fetch_add(int(threads.size()));
}

// readFolder for a big folder on a file system whose every request waits on
// a server: the entries are listed first, then judged on several threads;
// the reading is the one a single thread makes.
FolderRead readInParallel(platform::FolderListing &listing, const FoundFolder &where, int level,
                          const ScanOptions *options, bool wantFiles, int judges)
{
    FolderRead read;
    const platform::HeldEntries held(listing);
    std::vector<const platform::FolderEntry *> kept;
    for (const platform::FolderEntry &entry : held.entries()) {
        if (entry.isDotOrDotDot())
            continue;
        read.entries.push_back(named(read, entry));
        kept.push_back(&entry);
    }
    std::vector<std::exception_ptr> failures(kept.size());
    const int helpers = kept.size() >= FewestForHelpers ? judges - 1 : 0;
    judgeOnThreads(kept.size(), helpers, [&](size_t k) {
        try {
            judgeEntry(*kept[k], where, level, options, wantFiles, read.entries[k]);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    // As one thread reads: what failed ends the reading there.
    const auto failed = std::find_if(failures.begin(), failures.end(), [](const auto &f) { return bool(f); });
    if (failed != failures.end()) {
        read.entries.resize(size_t(failed - failures.begin()));
        read.failure = *failed;
    } else {
        read.failure = held.failure();
    }
    return read;
}

} // namespace

FolderRead readFolder(platform::FolderListing &listing, const FoundFolder &where, int level, const ScanOptions *options,
                      bool wantFiles, int judges)
{
    // Judging takes the folder's own facts, which must be had before threads share them.
    if (judges > 1 && listing.stat()) {
        try {
            return readInParallel(listing, where, level, options, wantFiles, judges);
        } catch (const std::bad_alloc &) {
            FolderRead read;
            read.failure = std::current_exception();
            return read;
        }
    }
    FolderRead read;
    try {
        for (const platform::FolderEntry &entry : listing) {
            if (entry.isDotOrDotDot())
                continue;
            ReadEntry e = named(read, entry);
            judgeEntry(entry, where, level, options, wantFiles, e);
            read.entries.push_back(e);
        }
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

struct FolderReadAhead::Job
{
    QString key;
    FoundFolder where;
    QByteArray native;
    int level = 0;
    bool started = false; // under the mutex
    bool done = false;
    std::optional<FolderRead> read;
};

// Each worker reaches folders through trees of its own (keeping the walk's
// tree, so that its address names no other meanwhile).
struct OwnTree
{
    std::shared_ptr<platform::FolderTree> walks;
    std::unique_ptr<platform::FolderTree> own;
};

struct FolderReadAhead::Shared final : WorkerPool::Jobs
{
    std::condition_variable jobDone;
    // Handed over and not yet taken, in the walk's order; the front is the
    // next the walk takes.
    std::deque<std::shared_ptr<Job>> queue;
    size_t nextToRead = 0; // index into the queue
    size_t window = 0;
    // What the readings go by: the selection only, never the counts.
    ScanOptions options;
    bool hasOptions = false;
    bool wantFiles = false;
    int judges = 1;
    // Per worker, used by that worker only.
    std::vector<std::unordered_map<const platform::FolderTree *, OwnTree>> trees;

    bool ready() const override { return nextToRead < queue.size() && nextToRead < window; }

    void runNext(std::unique_lock<std::mutex> &lock, size_t worker) override
    {
        std::shared_ptr<Job> job = queue[nextToRead++];
        job->started = true;
        lock.unlock();
        std::optional<FolderRead> read = readJob(*job, trees[worker]);
        lock.lock();
        job->read = std::move(read);
        job->done = true;
        jobDone.notify_all();
    }

    std::optional<FolderRead> readJob(const Job &job, std::unordered_map<const platform::FolderTree *, OwnTree> &own)
    {
        std::optional<FolderRead> read;
        try {
            OwnTree &tree = own[job.where.tree.get()];
            if (!tree.own) {
                tree.walks = job.where.tree;
                tree.own = job.where.tree->clone();
            }
            const QByteArray &relative = job.where.relative;
            const platform::PathStat st = tree.own ? tree.own->stat(relative) : platform::PathStat();
            // Left to the walk: what is no folder now, and a folder whose
            // attribute value the walk tests before it opens it.
            if (st.kind == platform::PathStat::Kind::Folder
                && dosAttributesOf(job.native, st) == DosAttributes::Absent) {
                platform::FolderListing listing(*tree.own, relative, job.native);
                if (listing.isOpen()) {
                    read = readFolder(listing, job.where, job.level, hasOptions ? &options : nullptr, wantFiles,
                                      judges);
                } else {
                    read.emplace();
                    read->openError = listing.openError();
                }
            }
        } catch (...) {
            read.reset(); // no memory: the walk reads it itself
        }
        return read;
    }
};

int FolderReadAhead::workersFor(const QByteArray &nativeFolder)
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("QUILLFACET_WORKERS", &ok);
    if (ok && forced >= 1)
        return std::min(forced, 256);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    platform::MountTable mounts;
    const platform::MountEntry *mount = mounts.byPath(platform::absolutePath(platform::decodeFileName(nativeFolder)));
    if (mount != nullptr && platform::isRemoteFileSystem(mount->fsType))
        return std::max(cores, SlowFileSystemWorkers);
    return cores;
}

FolderReadAhead::FolderReadAhead(int workers, const ScanOptions *options, bool wantFiles)
    : m_shared(std::make_shared<Shared>())
{
    const int wanted = std::max(1, workers);
    m_shared->window = FoldersAheadPerWorker * size_t(wanted);
    if (options) {
        m_shared->options.includeHidden = options->includeHidden;
        m_shared->options.hiddenByLookUp = options->hiddenByLookUp;
        m_shared->options.select = options->select;
        m_shared->hasOptions = true;
    }
    m_shared->wantFiles = wantFiles;
    // More workers than cores: each request waits on a server.
    m_shared->judges = wanted > int(std::thread::hardware_concurrency()) ? wanted : 1;
    m_shared->trees.resize(size_t(wanted));
    m_pool = std::make_unique<WorkerPool>(m_shared, wanted);
}

FolderReadAhead::~FolderReadAhead()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.clear();
        m_shared->nextToRead = 0;
    }
    m_pool.reset();
}

int FolderReadAhead::judges() const
{
    return m_shared->judges;
}

void FolderReadAhead::submit(const QString &key, const FoundFolder &where, const QByteArray &native, int level)
{
    auto job = std::make_shared<Job>();
    job->key = key;
    job->where = where;
    job->native = native;
    job->level = level;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(job));
    }
    m_shared->workToDo.notify_one();
}

std::optional<FolderRead> FolderReadAhead::take(const QString &key, const std::function<void()> &idle,
                                                const std::function<bool()> &stopped)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_shared->mutex);
        std::deque<std::shared_ptr<Job>> &queue = m_shared->queue;
        const auto it = std::find_if(queue.begin(), queue.end(), [&](const auto &j) { return j->key == key; });
        if (it == queue.end())
            return std::nullopt;
        const size_t taken = size_t(it - queue.begin()) + 1;
        job = *it;
        queue.erase(queue.begin(), queue.begin() + qsizetype(taken));
        m_shared->nextToRead -= std::min(m_shared->nextToRead, taken);
        if (!job->started) {
            m_shared->workToDo.notify_all();
            return std::nullopt; // no worker got to it: the walk reads it now
        }
    }
    m_shared->workToDo.notify_all(); // the window moved on
    std::unique_lock lock(m_shared->mutex);
    while (!job->done) {
        if (m_shared->jobDone.wait_for(lock, std::chrono::milliseconds(15)) == std::cv_status::timeout) {
            lock.unlock();
            if (idle)
                idle();
            if (stopped && stopped())
                return std::nullopt;
            lock.lock();
        }
    }
    return std::move(job->read);
}

} // namespace qf::scan
