/*
 * Hands work to the installed handler, or else to the Qt application's thread, or else to a single
 * worker thread. The choice is made anew on each post, so work posted before and after a
 * QCoreApplication appears can run on different threads. One mutex guards the installed handler,
 * and the worker has its own for its queue.
 */
#include "helpers/MainThreadExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace lumo {

namespace {

// The stand-in main thread when there is no application object: one worker
// that runs posted work in order, drained and joined at process exit.
class FallbackMainThread {
public:
    FallbackMainThread() : m_thread([this] { run(); }) {}
    ~FallbackMainThread() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void post(std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "main");
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
                // Stopping alone does not end the loop: the queue must be empty too, so work
                // posted before shutdown still runs.
                if (m_work.empty())
                    return;
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            // Runs with the mutex released, so the work may itself post more.
            work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    // Declared last because the thread starts during construction and uses the members above at
    // once.
    std::thread m_thread;
};

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

MainThreadExecutor::Handler& installedHandler() {
    static MainThreadExecutor::Handler handler;
    return handler;
}

void postByDefault(std::function<void()> work) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
        return;
    }
    // Started only by the first post that finds no application object.
    static FallbackMainThread fallback;
    fallback.post(std::move(work));
}

}  // namespace

void MainThreadExecutor::post(std::function<void()> work) {
    Handler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = installedHandler();
    }
    // Calls a copy with the lock released, so a handler may itself call post() or install().
    if (handler)
        handler(std::move(work));
    else
        postByDefault(std::move(work));
}

void MainThreadExecutor::install(Handler handler) {
    std::lock_guard lock(handlerMutex());
    installedHandler() = std::move(handler);
}

}  // namespace lumo
