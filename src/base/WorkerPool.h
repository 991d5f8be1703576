#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

// Worker threads that take jobs from a queue their owner keeps, for work
// that may hang in the kernel (a file or folder on a server that no longer
// answers). Destroying the pool never waits on a job: idle workers are ended
// and joined, while a worker still on a job is left to finish it on its own.
// Such a worker shares the queue with the pool, so nothing it touches is
// freed under it; it then sees that the pool is stopping and ends.
class WorkerPool
{
public:
    // The owner's queue and whatever its workers share: kept alive by
    // whichever of the pool and its workers ends last.
    class Jobs
    {
    public:
        virtual ~Jobs() = default;
        // Whether a worker may take a job now; under `mutex`.
        virtual bool ready() const = 0;
        // Takes the next job and does it, as worker `worker`: called with
        // `lock` held, it unlocks while it works and locks again before it
        // returns.
        virtual void runNext(std::unique_lock<std::mutex> &lock, size_t worker) = 0;

        std::mutex mutex;
        // Notified when a job is queued or the window of jobs moves on.
        std::condition_variable workToDo;
        // Set once the pool is being destroyed: a job in progress may end early.
        std::atomic<bool> stopping{false};

    private:
        friend class WorkerPool;
        // Per worker, under the mutex: on a job now; left to finish on its own.
        std::vector<char> m_busy;
        std::vector<char> m_leftRunning;
    };

    // Starts up to `workers` threads: as many as the system lets it start,
    // which may be none (see workerCount).
    WorkerPool(std::shared_ptr<Jobs> jobs, int workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int workerCount() const { return int(m_threads.size()); }
    // Workers of pools already destroyed that are still on a job. A process
    // that ends while there are any ends without running its exit handlers,
    // which would free what such a worker may still use.
    static int workersLeftRunning();

private:
    static void work(std::shared_ptr<Jobs> jobs, size_t index);

    std::shared_ptr<Jobs> m_jobs;
    std::vector<std::thread> m_threads;
};

} // namespace qf
