#pragma once

#include "extract/FileFacts.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

// Gathers the facts of the files ahead of the row being filled, on a pool of
// worker threads, each with a file service of its own. The run hands paths
// over in batches and takes the facts back in list order; a batch is the unit
// of every hand-over, so no lock is taken and no thread woken per file. At
// most a window of batches is out at a time, so memory stays bounded however
// long the list. Destroying the pool stops the workers after the file each
// one is on, and waits for them.
class LookAhead
{
public:
    LookAhead(int workers, int batchSize, int batchesAhead);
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

    // Whether another batch may be handed over now.
    bool hasRoom() const { return int(m_window.size()) < m_batchesAhead; }
    int batchSize() const { return m_batchSize; }
    // Hands over the files first, first + 1, ... with their listed paths,
    // gathering the properties in `wanted`.
    void submit(qsizetype first, std::vector<QString> paths, PropertySet wanted);
    // The first index not yet handed over.
    qsizetype nextIndex() const { return m_next; }

    // The facts of file `index`, once gathered; null when that file was not
    // handed over, or when `stopped` says to give up while waiting. While it
    // waits, `idle` is called now and then (the window answers its events).
    FileFacts *take(qsizetype index, const std::function<void()> &idle, const std::function<bool()> &stopped);

private:
    struct Batch
    {
        qsizetype first = 0;
        std::vector<QString> paths;
        PropertySet wanted;
        std::vector<FileFacts> facts;
        std::atomic<bool> done{false};
    };

    void work();

    const int m_batchSize;
    const int m_batchesAhead;
    qsizetype m_next = 0;
    // The run's side: batches handed over and not yet used up, in order.
    std::deque<std::shared_ptr<Batch>> m_window;

    std::mutex m_mutex;
    std::condition_variable m_workToDo;
    std::condition_variable m_batchDone;
    std::deque<std::shared_ptr<Batch>> m_queue; // not yet taken by a worker
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
};

} // namespace qf
