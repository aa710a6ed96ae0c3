#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo {

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so that the
// application's termination steps run as they do when its window closes.
// Made first thing in the process, so that a signal is heard from its first
// instant: the handler only writes the signal's number into a pipe, which a
// thread of its own reads at once. That thread runs the work that may not
// wait for the window's thread (atOnce(), as ending a measure that would
// otherwise run on while the window loads), then asks the window's thread
// to quit; before its event loop runs, the start asks heard() between its
// steps. One instance at a time; the earlier handlers come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The handlers are in place.
    bool isInstalled() const { return m_installed; }
    // A signal came (any thread).
    bool heard() const { return m_heard.load() != 0; }
    // Runs `work` on the listening thread as soon as a signal comes, or now
    // when one already came. `work` must be safe from any thread.
    void atOnce(std::function<void()> work);

signals:
    // Emitted on the GUI thread before the quit.
    void received(int signalNumber);

private:
    void listen();
    void tell(int signalNumber);

    bool m_installed = false;
    std::atomic<int> m_heard{0};
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_atOnce;  // under m_mutex
    std::thread m_listener;
};

}  // namespace lumo
