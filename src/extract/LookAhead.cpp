#include "extract/LookAhead.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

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
    // come soon and every worker has something to wait on. On a local disk a
    // batch takes a millisecond or two; larger ones keep two workers out of
    // the same folder more of the time, and hand over less often.
    return slowFileSystem ? 4 : 128;
}

struct LookAhead::Batch
{
    qsizetype first = 0;
    std::vector<QString> paths;
    PropertySet wanted;
    std::vector<FileFacts> facts;
    std::atomic<bool> done{false};
};

namespace {

LookAhead::Gather gatherWithOwnService()
{
    auto service = std::make_shared<FileService>();
    return [service](FileFacts &facts, const QString &path, PropertySet wanted) {
        facts.gather(*service, path, wanted);
    };
}

} // namespace

// What the pool and its workers share, kept alive by whichever of them ends
// last.
struct LookAhead::Shared final : WorkerPool::Jobs
{
    GatherMaker makeGather;
    std::condition_variable batchDone;
    std::deque<std::shared_ptr<Batch>> queue; // not yet taken by a worker
    // Batches the run has used up, let go on a worker: their facts were
    // allocated there, and are freed there at less cost.
    std::vector<std::shared_ptr<Batch>> spent;
    // Per worker, used by that worker only: how it gathers a file.
    std::vector<Gather> gathers;

    bool ready() const override { return !queue.empty(); }

    void runNext(std::unique_lock<std::mutex> &lock, size_t worker) override
    {
        std::shared_ptr<Batch> batch = std::move(queue.front());
        queue.pop_front();
        std::vector<std::shared_ptr<Batch>> usedUp = std::exchange(spent, {});
        lock.unlock();
        usedUp.clear();
        gatherBatch(*batch, gathers[worker]);
        lock.lock();
        batch->done.store(true, std::memory_order_release);
        batchDone.notify_all();
    }

    // A failure here (memory running out) must not end the process: a
    // file's failure is kept for its row, and facts that could not be kept
    // at all are gathered again by the run.
    void gatherBatch(Batch &batch, Gather &gather)
    {
        try {
            if (!gather)
                gather = makeGather ? makeGather() : gatherWithOwnService();
            std::vector<FileFacts> facts(batch.paths.size());
            for (size_t i = 0; i < batch.paths.size() && !stopping; ++i) {
                try {
                    gather(facts[i], batch.paths[i], batch.wanted);
                } catch (...) {
                    facts[i].path = batch.paths[i];
                    facts[i].lookedUp = true;
                    facts[i].file.reset();
                    facts[i].lookupFailure = std::current_exception();
                }
            }
            batch.facts = std::move(facts);
        } catch (...) {
            gather = nullptr;
        }
    }
};

LookAhead::LookAhead(int workers, int batchSize, int batchesAhead, GatherMaker makeGather)
    : m_batchSize(std::max(1, batchSize)),
      m_batchesAhead(std::max(1, batchesAhead)),
      m_shared(std::make_shared<Shared>())
{
    m_shared->makeGather = std::move(makeGather);
    m_shared->gathers.resize(size_t(std::max(1, workers)));
    m_pool = std::make_unique<WorkerPool>(m_shared, workers);
}

LookAhead::~LookAhead()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.clear();
    }
    m_pool.reset();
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
        for (std::shared_ptr<Batch> &usedUp : m_spent)
            m_shared->spent.push_back(std::move(usedUp));
    }
    m_spent.clear();
    m_shared->workToDo.notify_one();
}

FileFacts *LookAhead::take(qsizetype index, const std::function<void()> &idle, const std::function<bool()> &stopped)
{
    while (!m_window.empty()) {
        const Batch &front = *m_window.front();
        if (index >= front.first + qsizetype(front.paths.size())) {
            // Used up (or skipped): let go with the next hand-over.
            m_spent.push_back(std::move(m_window.front()));
            m_window.pop_front();
        } else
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

} // namespace qf
