#include "base/WorkerPool.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace qf {

namespace {

std::atomic<int> workersStillOnAJob{0};

} // namespace

WorkerPool::WorkerPool(std::shared_ptr<Jobs> jobs, int workers) : m_jobs(std::move(jobs))
{
    const size_t wanted = size_t(std::max(1, workers));
    m_jobs->m_busy.assign(wanted, 0);
    m_jobs->m_leftRunning.assign(wanted, 0);
    m_threads.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        try {
            m_threads.emplace_back([jobs = m_jobs, i]() mutable { work(std::move(jobs), i); });
        } catch (const std::system_error &) {
            break; // no room for another thread (a memory or process limit): the ones started do the work
        } catch (const std::bad_alloc &) {
            break; // likewise
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_jobs->mutex);
        m_jobs->stopping = true;
        for (size_t i = 0; i < m_threads.size(); ++i) {
            if (m_jobs->m_busy[i]) {
                m_jobs->m_leftRunning[i] = 1;
                ++workersStillOnAJob;
            }
        }
    }
    m_jobs->workToDo.notify_all();
    // An idle worker ends at once; one on a job may wait in the kernel for
    // as long as a dead server keeps it there.
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (m_jobs->m_leftRunning[i])
            m_threads[i].detach();
        else
            m_threads[i].join();
    }
}

int WorkerPool::workersLeftRunning()
{
    return workersStillOnAJob.load();
}

void WorkerPool::work(std::shared_ptr<Jobs> jobs, size_t index)
{
    bool leftRunning = false;
    {
        std::unique_lock lock(jobs->mutex);
        for (;;) {
            jobs->workToDo.wait(lock, [&] { return jobs->stopping || jobs->ready(); });
            if (jobs->stopping)
                break;
            jobs->m_busy[index] = 1;
            jobs->runNext(lock, index);
            jobs->m_busy[index] = 0;
        }
        leftRunning = jobs->m_leftRunning[index] != 0;
    }
    // All that is left is to free what the worker shared, which touches
    // nothing the program's exit handlers free.
    if (leftRunning)
        --workersStillOnAJob;
    jobs.reset();
}

} // namespace qf
