#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace lumo {

// The captures on their way into the photo library: recordings running or
// finishing, photos being written, leftovers being recovered. Whoever starts
// such work registers a job and holds it until the capture is saved (or
// kept pending); termination asks the jobs that can to finish now (a running
// recording stops) and waits until none is left before it empties the
// temporary directory.
//
// A job ends when finish() is called or when its last copy goes, whichever
// comes first. Any thread.
class CaptureSaveTracker {
public:
    class Job {
    public:
        Job() = default;
        // Ends the job (once; later calls and copies change nothing).
        void finish() const;
        bool isActive() const;

    private:
        friend class CaptureSaveTracker;
        struct Entry;
        std::shared_ptr<Entry> m_entry;
    };

    // What a job saves, as far as the window says it while termination
    // waits (unset: work it does not name; a recording runs from its start
    // until its movie is saved), or a recovery round (whose files stay for
    // the next start's when the quit cannot wait for it).
    enum class Kind { unset, photo, recording, recovery };

    CaptureSaveTracker() = default;
    CaptureSaveTracker(const CaptureSaveTracker&) = delete;
    CaptureSaveTracker& operator=(const CaptureSaveTracker&) = delete;

    // The process's tracker.
    static CaptureSaveTracker& shared();

    // Registers a job named `what` (for log lines). `finishNow`, when given,
    // is how the job is asked to end early; it runs on the thread that calls
    // finishAll() (the GUI thread at termination).
    [[nodiscard]] Job begin(const QString& what, std::function<void()> finishNow = {}, Kind kind = Kind::unset);

    int pendingCount() const;
    // The jobs of one kind.
    int pendingCount(Kind kind) const;
    QStringList pending() const;

    // Asks every job that has a way to finish early to take it.
    void finishAll();
    // The quit began (its termination steps run): what would start a capture
    // now starts none, whatever the quit still waits for. Any thread.
    void beginQuit() { m_quitBegun = true; }
    bool quitBegun() const { return m_quitBegun; }
    // A capture the quit gives up on (a photo the camera was never ready to
    // take): its files in the temporary directory stay for the next start,
    // which says it was lost. Any thread.
    void leaveForNextStart(const QString& path);
    QStringList leftForNextStart() const;
    // Waits until no job is left, at most `timeout`; true when none is.
    bool waitForAll(std::chrono::milliseconds timeout) const;

private:
    void end(uint64_t id);

    std::atomic<bool> m_quitBegun{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    uint64_t m_nextId = 1;
    struct Registered {
        QString what;
        std::function<void()> finishNow;
        Kind kind = Kind::unset;
    };
    std::map<uint64_t, Registered> m_jobs;
    QStringList m_leftForNextStart;
};

}  // namespace lumo
