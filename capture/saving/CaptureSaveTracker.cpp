/*
 * Keeps a map of running jobs by id behind one mutex. begin() adds a row and returns a handle
 * whose copies share one Entry; the first finish(), or the destruction of the last copy, removes
 * the row. At termination finishAll() asks the jobs to end and waitForAll() then sleeps until
 * end() finds the map empty; asking alone does not wait.
 */
#include "saving/CaptureSaveTracker.h"

#include <atomic>
#include <utility>
#include <vector>

namespace lumo {

struct CaptureSaveTracker::Job::Entry {
    CaptureSaveTracker* tracker = nullptr;
    uint64_t id = 0;
    std::atomic<bool> ended{false};

    // finish() on several threads and the destructor can all arrive here; the exchange lets only
    // the first one reach the tracker.
    void end() {
        if (!ended.exchange(true))
            tracker->end(id);
    }
    ~Entry() { end(); }
};

void CaptureSaveTracker::Job::finish() const {
    if (m_entry)
        m_entry->end();
}

bool CaptureSaveTracker::Job::isActive() const { return m_entry && !m_entry->ended.load(); }

CaptureSaveTracker& CaptureSaveTracker::shared() {
    // Never destroyed: jobs may end on worker threads during the process's exit.
    static CaptureSaveTracker* tracker = new CaptureSaveTracker;
    return *tracker;
}

CaptureSaveTracker::Job CaptureSaveTracker::begin(const QString& what, std::function<void()> finishNow, Kind kind) {
    Job job;
    job.m_entry = std::make_shared<Job::Entry>();
    job.m_entry->tracker = this;
    // Declared after job, so if emplace throws, the mutex is released before the entry's
    // destructor calls end(), which locks it.
    std::lock_guard lock(m_mutex);
    job.m_entry->id = m_nextId++;
    m_jobs.emplace(job.m_entry->id, Registered{what, std::move(finishNow), kind});
    return job;
}

void CaptureSaveTracker::end(uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_jobs.erase(id);
    if (m_jobs.empty())
        m_idle.notify_all();
}

int CaptureSaveTracker::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_jobs.size());
}

int CaptureSaveTracker::pendingCount(Kind kind) const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& [id, job] : m_jobs)
        count += job.kind == kind ? 1 : 0;
    return count;
}

QStringList CaptureSaveTracker::pending() const {
    std::lock_guard lock(m_mutex);
    QStringList names;
    for (const auto& [id, job] : m_jobs)
        names << job.what;
    return names;
}

void CaptureSaveTracker::finishAll() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, job] : m_jobs) {
            // Taking the callback out means a second finishAll() does not call it again; the job
            // itself stays counted until it ends.
            if (job.finishNow)
                calls.push_back(std::exchange(job.finishNow, nullptr));
        }
    }
    // Outside the lock: a call may end its job, or begin another, at once.
    for (const auto& call : calls)
        call();
}

bool CaptureSaveTracker::waitForAll(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_jobs.empty(); });
}

void CaptureSaveTracker::leaveForNextStart(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_leftForNextStart << path;
}

QStringList CaptureSaveTracker::leftForNextStart() const {
    std::lock_guard lock(m_mutex);
    return m_leftForNextStart;
}

}  // namespace lumo
