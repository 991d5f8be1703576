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
#include <system_error>
#include <unordered_map>

namespace qf::scan {

namespace {

constexpr int SlowFileSystemWorkers = 16;
// Folders read ahead of the walk, at most, per worker.
constexpr size_t FoldersAheadPerWorker = 64;

std::atomic<int> workersStillReading{0};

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

FolderRead readFolder(platform::FolderListing &listing, const FoundFolder &where, int level, const ScanOptions *options,
                      bool wantFiles)
{
    FolderRead read;
    const bool follow = options && options->select.follow;
    try {
        for (const platform::FolderEntry &entry : listing) {
            if (entry.isDotOrDotDot())
                continue;
            const QByteArrayView raw = entry.name();
            ReadEntry e;
            e.nameAt = uint32_t(read.names.size());
            e.nameSize = uint32_t(raw.size());
            read.names.append(raw.data(), raw.size());
            e.folder = entry.isFolder() || (follow && entry.isLink() && entry.lookup(true).folder);
            if (!e.folder) {
                if (wantFiles)
                    e.file = judgeFile(entry, options);
            } else if (options && raw.size() <= MaxNameBytes && !HasOddNameChars(raw)) {
                e.subfolder = judgeSubfolder(entry, where, level, options->select, e);
            }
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

struct FolderReadAhead::Shared
{
    std::mutex mutex;
    std::condition_variable workToDo;
    std::condition_variable jobDone;
    // Handed over and not yet taken, in the walk's order; the front is the
    // next the walk takes.
    std::deque<std::shared_ptr<Job>> queue;
    size_t nextToRead = 0; // index into the queue
    size_t window = 0;
    bool stopping = false;
    // What the readings go by: the selection only, never the counts.
    ScanOptions options;
    bool hasOptions = false;
    bool wantFiles = false;
    std::vector<char> busy;
    std::vector<char> leftRunning;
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
        m_shared->options.select = options->select;
        m_shared->hasOptions = true;
    }
    m_shared->wantFiles = wantFiles;
    m_shared->busy.assign(size_t(wanted), 0);
    m_shared->leftRunning.assign(size_t(wanted), 0);
    m_threads.reserve(size_t(wanted));
    for (int i = 0; i < wanted; ++i) {
        try {
            m_threads.emplace_back([shared = m_shared, i]() mutable { work(std::move(shared), size_t(i)); });
        } catch (const std::system_error &) {
            break; // no room for another thread: the ones started do the work
        } catch (const std::bad_alloc &) {
            break;
        }
    }
}

FolderReadAhead::~FolderReadAhead()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->queue.clear();
        for (size_t i = 0; i < m_threads.size(); ++i) {
            if (m_shared->busy[i]) {
                m_shared->leftRunning[i] = 1;
                ++workersStillReading;
            }
        }
    }
    m_shared->workToDo.notify_all();
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (m_shared->leftRunning[i])
            m_threads[i].detach();
        else
            m_threads[i].join();
    }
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

int FolderReadAhead::workersLeftRunning()
{
    return workersStillReading.load();
}

void FolderReadAhead::work(std::shared_ptr<Shared> shared, size_t index)
{
    readJobs(*shared, index);
    bool leftRunning = false;
    {
        std::lock_guard lock(shared->mutex);
        leftRunning = shared->leftRunning[index] != 0;
    }
    if (leftRunning)
        --workersStillReading;
    shared.reset();
}

void FolderReadAhead::readJobs(Shared &shared, size_t index)
{
    // Each worker reaches folders through trees of its own (keeping the
    // walk's tree, so that its address names no other meanwhile).
    struct OwnTree
    {
        std::shared_ptr<platform::FolderTree> walks;
        std::unique_ptr<platform::FolderTree> own;
    };
    std::unordered_map<const platform::FolderTree *, OwnTree> trees;
    const ScanOptions *options = shared.hasOptions ? &shared.options : nullptr;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(shared.mutex);
            shared.workToDo.wait(lock, [&] {
                return shared.stopping
                       || (shared.nextToRead < shared.queue.size() && shared.nextToRead < shared.window);
            });
            if (shared.stopping)
                return;
            job = shared.queue[shared.nextToRead++];
            job->started = true;
            shared.busy[index] = 1;
        }
        std::optional<FolderRead> read;
        try {
            OwnTree &tree = trees[job->where.tree.get()];
            if (!tree.own) {
                tree.walks = job->where.tree;
                tree.own = job->where.tree->clone();
            }
            const QByteArray &relative = job->where.relative;
            const platform::PathStat st = tree.own ? tree.own->stat(relative) : platform::PathStat();
            // Left to the walk: what is no folder now, and a folder whose
            // attribute value the walk tests before it opens it.
            if (st.kind == platform::PathStat::Kind::Folder
                && dosAttributesOf(job->native, st) == DosAttributes::Absent) {
                platform::FolderListing listing(*tree.own, relative, job->native);
                if (listing.isOpen()) {
                    read = readFolder(listing, job->where, job->level, options, shared.wantFiles);
                } else {
                    read.emplace();
                    read->openError = listing.openError();
                }
            }
        } catch (...) {
            read.reset(); // no memory: the walk reads it itself
        }
        {
            std::lock_guard lock(shared.mutex);
            job->read = std::move(read);
            job->done = true;
            shared.busy[index] = 0;
        }
        shared.jobDone.notify_all();
    }
}

} // namespace qf::scan
