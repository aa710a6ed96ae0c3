#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lumo {

// Where recorded movies are made after the stop: one at a time, in the order
// the recordings ended, on a thread of its own, so that the camera is free
// for the next recording at once. The progress is a property the screens
// show wherever the user is; the application waits for the queue before it
// quits, so a movie being made is finished, not lost.
//
// Recorded movies are encoded one at a time (each has an encoder of its own,
// but a recording encoded as it is filmed needs the machine's whole pace): a
// build and a recording that hands its frames over as they come take turns
// through acquireEngine / tryAcquireEngine and releaseEngine.
//
// The properties and the signal belong to the GUI thread.
class MovieBuildQueue : public QObject {
    Q_OBJECT
    // Movies waiting or being made.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    // Of the movie being made, 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    // Reports how far a build is (0 to 1); any thread.
    using Progress = std::function<void(double fraction)>;
    using Build = std::function<void(const Progress& progress)>;

    static MovieBuildQueue& shared();
    ~MovieBuildQueue() override;

    int pendingCount() const;
    double progress() const;
    bool busy() const { return pendingCount() > 0; }

    // Any thread. The build runs after those queued before it.
    void enqueue(Build build);
    // Until every queued build has run. On the GUI thread its events keep
    // being handled meanwhile (a build reports there, and the engine closes
    // its movies there).
    void waitUntilIdle();
    // The same, at most `timeout`: true when every queued build has run.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    void acquireEngine();
    bool tryAcquireEngine();
    void releaseEngine();

signals:
    void changed();

private:
    MovieBuildQueue();
    void run();
    void publish();  // queues a changed() on the GUI thread

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Build> m_builds;
    int m_pending = 0;
    double m_progress = 0;
    bool m_stopping = false;
    bool m_engineTaken = false;
    std::condition_variable m_engineFree;
    std::thread m_thread;
};

}  // namespace lumo
