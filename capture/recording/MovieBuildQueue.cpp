#include "recording/MovieBuildQueue.h"

#include "codec/EncoderThreadPriority.h"
#include "media/AllocatorPolicy.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <exception>

namespace lumo {

MovieBuildQueue& MovieBuildQueue::shared() {
    static MovieBuildQueue* queue = new MovieBuildQueue;  // lives as long as the process
    return *queue;
}

MovieBuildQueue::MovieBuildQueue() {
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
    m_thread = std::thread([this] { run(); });
}

MovieBuildQueue::~MovieBuildQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int MovieBuildQueue::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

double MovieBuildQueue::progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void MovieBuildQueue::enqueue(Build build) {
    {
        std::lock_guard lock(m_mutex);
        m_builds.push_back(std::move(build));
        ++m_pending;
    }
    m_wake.notify_all();
    publish();
}

void MovieBuildQueue::publish() {
    QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
}

void MovieBuildQueue::run() {
    for (;;) {
        Build build;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_builds.empty(); });
            if (m_builds.empty())
                return;
            build = std::move(m_builds.front());
            m_builds.pop_front();
            m_progress = 0;
        }
        {
            // The user waits for this movie: its encoder is not to yield to other programs.
            const EncoderThreadPriority::Keep keepPriority;
            try {
                build([this](double fraction) {
                    {
                        std::lock_guard lock(m_mutex);
                        // Published in whole percents: a screen need not hear every frame.
                        if (int(fraction * 100) == int(m_progress * 100))
                            return;
                        m_progress = fraction;
                    }
                    publish();
                });
            } catch (const std::exception& exception) {
                // A build reports its own failures; one that escapes it ends
                // that build, not the queue and with it the process.
                qWarning().noquote() << "A movie build stopped:" << exception.what();
            }
            build = nullptr;  // what it held (the kept frames among it) goes before it counts as done
        }
        // What the build's encoder and frames freed goes back to the system
        // rather than staying in the heaps of threads that are gone.
        AllocatorPolicy::returnFreedMemory();
        {
            std::lock_guard lock(m_mutex);
            --m_pending;
            m_progress = 0;
        }
        m_idle.notify_all();
        publish();
    }
}

void MovieBuildQueue::waitUntilIdle() { waitUntilIdle(std::chrono::milliseconds::max()); }

bool MovieBuildQueue::waitUntilIdle(std::chrono::milliseconds timeout) {
    const bool onGuiThread = QThread::currentThread() == thread();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - Clock::now())
            ? Clock::time_point::max()
            : Clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    while (m_pending > 0) {
        if (Clock::now() >= deadline)
            return false;
        if (!onGuiThread) {
            if (deadline == Clock::time_point::max())
                m_idle.wait(lock);
            else
                m_idle.wait_until(lock, deadline);
            continue;
        }
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
        lock.lock();
        m_idle.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

void MovieBuildQueue::acquireEngine() {
    std::unique_lock lock(m_mutex);
    m_engineFree.wait(lock, [this] { return !m_engineTaken; });
    m_engineTaken = true;
}

bool MovieBuildQueue::tryAcquireEngine() {
    std::lock_guard lock(m_mutex);
    if (m_engineTaken)
        return false;
    m_engineTaken = true;
    return true;
}

void MovieBuildQueue::releaseEngine() {
    {
        std::lock_guard lock(m_mutex);
        m_engineTaken = false;
    }
    m_engineFree.notify_all();
}

}  // namespace lumo
