#include "extract/LookAhead.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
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

LookAhead::LookAhead(int workers, int batchSize, int batchesAhead)
    : m_batchSize(std::max(1, batchSize)), m_batchesAhead(std::max(1, batchesAhead))
{
    m_threads.reserve(size_t(std::max(1, workers)));
    for (int i = 0; i < std::max(1, workers); ++i)
        m_threads.emplace_back([this] { work(); });
}

LookAhead::~LookAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_workToDo.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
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
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_workToDo.notify_one();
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
        std::unique_lock lock(m_mutex);
        while (!batch.done.load(std::memory_order_acquire)) {
            if (m_batchDone.wait_for(lock, std::chrono::milliseconds(15)) == std::cv_status::timeout) {
                lock.unlock();
                if (idle)
                    idle();
                if (stopped && stopped())
                    return nullptr;
                lock.lock();
            }
        }
    }
    return &batch.facts[size_t(index - batch.first)];
}

void LookAhead::work()
{
    std::unique_ptr<FileService> service;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(m_mutex);
            m_workToDo.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!service)
            service = std::make_unique<FileService>();
        std::vector<FileFacts> facts(batch->paths.size());
        for (size_t i = 0; i < batch->paths.size() && !m_stopping; ++i)
            facts[i].gather(*service, batch->paths[i], batch->wanted);
        batch->facts = std::move(facts);
        {
            std::lock_guard lock(m_mutex);
            batch->done.store(true, std::memory_order_release);
        }
        m_batchDone.notify_all();
    }
}

} // namespace qf
