#pragma once

#include "base/WorkerPool.h"
#include "extract/FileFacts.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace qf {

// Gathers the facts of the files ahead of the row being filled, on a pool of
// worker threads, each with a file service of its own. The run hands paths
// over in batches and takes the facts back in list order; a batch is the unit
// of every hand-over, so no lock is taken and no thread woken per file. At
// most a window of batches is out at a time, so memory stays bounded however
// long the list.
//
// Destroying the pool never waits on a file (see WorkerPool): a worker still
// on one drops what it gathered once it is let go, and ends.
class LookAhead
{
public:
    // Gathers one file's facts on a worker.
    using Gather = std::function<void(FileFacts &facts, const QString &path, PropertySet wanted)>;
    // Makes a worker's Gather when the worker first has work; by default, one
    // that asks a file service of the worker's own.
    using GatherMaker = std::function<Gather()>;

    // Starts up to `workers` threads: as many as the system lets it start,
    // which may be none (see workerCount).
    LookAhead(int workers, int batchSize, int batchesAhead, GatherMaker makeGather = {});
    ~LookAhead();
    LookAhead(const LookAhead &) = delete;
    LookAhead &operator=(const LookAhead &) = delete;

    // The number of workers for a run over these paths (absolute or relative
    // to the current folder): one per core, more where any of the first
    // paths lies on a network or FUSE file system, whose requests wait on a
    // server; QUILLFACET_WORKERS in the environment sets it outright.
    static int workersFor(const std::vector<QString> &samplePaths);
    // Batches suited to that many workers on those file systems.
    static int batchSizeFor(bool slowFileSystem);
    static bool anyOnSlowFileSystem(const std::vector<QString> &samplePaths);

    // How many workers did start.
    int workerCount() const { return m_pool ? m_pool->workerCount() : 0; }
    // Workers of pools already destroyed that are still on a file. A process
    // that ends while there are any ends without running its exit handlers,
    // which would free what such a worker may still use.
    static int workersLeftRunning() { return WorkerPool::workersLeftRunning(); }

    // Whether another batch may be handed over now.
    bool hasRoom() const { return int(m_window.size()) < m_batchesAhead; }
    int batchSize() const { return m_batchSize; }
    // Hands over the files first, first + 1, ... with their listed paths,
    // gathering the properties in `wanted`.
    void submit(qsizetype first, std::vector<QString> paths, PropertySet wanted);
    // Leaves the files up to `end` (exclusive) to the run: nothing of them
    // is worth a hand-over. take() answers null for them.
    void pass(qsizetype end) { m_next = end; }
    // The first index not yet handed over (or passed).
    qsizetype nextIndex() const { return m_next; }

    // The facts of file `index`, once gathered; null when that file was not
    // handed over or its facts could not be kept, or when `stopped` says to
    // give up while waiting. While it waits, `idle` is called now and then
    // (the window answers its events).
    FileFacts *take(qsizetype index, const std::function<void()> &idle, const std::function<bool()> &stopped);

private:
    struct Batch;
    struct Shared;

    const int m_batchSize;
    const int m_batchesAhead;
    qsizetype m_next = 0;
    // The run's side: batches handed over and not yet used up, in order.
    std::deque<std::shared_ptr<Batch>> m_window;
    // Used up since the last hand-over, which passes them to the workers.
    std::vector<std::shared_ptr<Batch>> m_spent;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<WorkerPool> m_pool;
};

} // namespace qf
