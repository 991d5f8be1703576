#include "extract/LookAhead.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace qf {

namespace {

constexpr int SlowFileSystemWorkers = 16;

} // namespace

bool LookAhead::anyOnSlowFileSystem(const std::vector<QString> &samplePaths)
{
    platform::MountTable mounts;
    for (const QString &path : samplePaths) {
        const platform::MountEntry *mount = mounts.byPath(platform::absolutePath(path));
        if (mount != nullptr && platform::isRemoteFileSystem(mount->fsType))
            return true;
    }
    return false;
}

int LookAhead::workersFor(const std::vector<QString> &samplePaths)
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("QUILLFACET_WORKERS", &ok);
    if (ok && forced >= 1)
        return std::min(forced, 256);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    if (anyOnSlowFileSystem(samplePaths))
        return std::max(cores, SlowFileSystemWorkers);
    return cores;
}

int LookAhead::batchSizeFor(bool slowFileSystem)
{
    // Small batches where each file costs a round trip, so the first rows
    // come soon and every worker has something to wait on.
    return slowFileSystem ? 4 : 32;
}

struct LookAhead::Batch
{
    qsizetype first = 0;
    std::vector<QString> paths;
    PropertySet wanted;
    std::vector<FileFacts> facts;
    std::atomic<bool> done{false};
};

// What the pool and its workers share, kept alive by whichever of them ends
// last.
struct LookAhead::Shared
{
    GatherMaker makeGather;
    std::mutex mutex;
    std::condition_variable workToDo;
    std::condition_variable batchDone;
    std::deque<std::shared_ptr<Batch>> queue; // not yet taken by a worker
    std::atomic<bool> stopping{false};
    // Per worker, under the mutex: on a batch now; left to finish on its own.
    std::vector<char> busy;
    std::vector<char> leftRunning;
};

namespace {

std::atomic<int> workersStillOnAFile{0};

LookAhead::Gather gatherWithOwnService()
{
    auto service = std::make_shared<FileService>();
    return [service](FileFacts &facts, const QString &path, PropertySet wanted) {
        facts.gather(*service, path, wanted);
    };
}

} // namespace

int LookAhead::workersLeftRunning()
{
    return workersStillOnAFile.load();
}

LookAhead::LookAhead(int workers, int batchSize, int batchesAhead, GatherMaker makeGather)
    : m_batchSize(std::max(1, batchSize)),
      m_batchesAhead(std::max(1, batchesAhead)),
      m_shared(std::make_shared<Shared>())
{
    const int wanted = std::max(1, workers);
    m_shared->makeGather = std::move(makeGather);
    m_shared->busy.assign(size_t(wanted), 0);
    m_shared->leftRunning.assign(size_t(wanted), 0);
    m_threads.reserve(size_t(wanted));
    for (int i = 0; i < wanted; ++i) {
        try {
            m_threads.emplace_back([shared = m_shared, i]() mutable { work(std::move(shared), size_t(i)); });
        } catch (const std::system_error &) {
            break; // no room for another thread (a memory or process limit): the ones started do the work
        } catch (const std::bad_alloc &) {
            break; // likewise
        }
    }
}

LookAhead::~LookAhead()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->queue.clear();
        for (size_t i = 0; i < m_threads.size(); ++i) {
            if (m_shared->busy[i]) {
                m_shared->leftRunning[i] = 1;
                ++workersStillOnAFile;
            }
        }
    }
    m_shared->workToDo.notify_all();
    // An idle worker ends at once; one on a file may wait in the kernel for
    // as long as a dead server keeps it there.
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (m_shared->leftRunning[i])
            m_threads[i].detach();
        else
            m_threads[i].join();
    }
}

void LookAhead::submit(qsizetype first, std::vector<QString> paths, PropertySet wanted)
{
    auto batch = std::make_shared<Batch>();
    batch->first = first;
    batch->paths = std::move(paths);
    batch->wanted = wanted;
    m_next = first + qsizetype(batch->paths.size());
    m_window.push_back(batch);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(batch));
    }
    m_shared->workToDo.notify_one();
}

FileFacts *LookAhead::take(qsizetype index, const std::function<void()> &idle, const std::function<bool()> &stopped)
{
    while (!m_window.empty()) {
        const Batch &front = *m_window.front();
        if (index >= front.first + qsizetype(front.paths.size()))
            m_window.pop_front(); // used up (or skipped)
        else
            break;
    }
    if (m_window.empty() || index < m_window.front()->first)
        return nullptr;
    Batch &batch = *m_window.front();
    if (!batch.done.load(std::memory_order_acquire)) {
        std::unique_lock lock(m_shared->mutex);
        while (!batch.done.load(std::memory_order_acquire)) {
            if (m_shared->batchDone.wait_for(lock, std::chrono::milliseconds(15)) == std::cv_status::timeout) {
                lock.unlock();
                if (idle)
                    idle();
                if (stopped && stopped())
                    return nullptr;
                lock.lock();
            }
        }
    }
    const size_t at = size_t(index - batch.first);
    return at < batch.facts.size() ? &batch.facts[at] : nullptr;
}

void LookAhead::work(std::shared_ptr<Shared> shared, size_t index)
{
    runBatches(*shared, index);
    bool leftRunning = false;
    {
        std::lock_guard lock(shared->mutex);
        leftRunning = shared->leftRunning[index] != 0;
    }
    // All that is left is to free what the worker shared, which touches
    // nothing the program's exit handlers free.
    if (leftRunning)
        --workersStillOnAFile;
    shared.reset();
}

void LookAhead::runBatches(Shared &shared, size_t index)
{
    Gather gather;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(shared.mutex);
            shared.workToDo.wait(lock, [&] { return shared.stopping || !shared.queue.empty(); });
            if (shared.stopping)
                return;
            batch = std::move(shared.queue.front());
            shared.queue.pop_front();
            shared.busy[index] = 1;
        }
        // A failure here (memory running out) must not end the process: a
        // file's failure is kept for its row, and facts that could not be
        // kept at all are gathered again by the run.
        try {
            if (!gather)
                gather = shared.makeGather ? shared.makeGather() : gatherWithOwnService();
            std::vector<FileFacts> facts(batch->paths.size());
            for (size_t i = 0; i < batch->paths.size() && !shared.stopping; ++i) {
                try {
                    gather(facts[i], batch->paths[i], batch->wanted);
                } catch (...) {
                    facts[i].path = batch->paths[i];
                    facts[i].lookedUp = true;
                    facts[i].file.reset();
                    facts[i].lookupFailure = std::current_exception();
                }
            }
            batch->facts = std::move(facts);
        } catch (...) {
            gather = nullptr;
        }
        {
            std::lock_guard lock(shared.mutex);
            batch->done.store(true, std::memory_order_release);
            shared.busy[index] = 0;
        }
        shared.batchDone.notify_all();
    }
}

} // namespace qf
