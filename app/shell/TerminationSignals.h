#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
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
//
// The window's thread may be held when the signal comes (in its window's
// load, or waiting for the render thread's first frame): the process's main
// lets the listening thread end the process itself then (endAlone()). The
// termination steps are run by exactly one side: the window's thread takes
// them at its quit (takeQuit()), the listening thread once the window's
// thread has not within a grace.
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
    // After a signal, the window's thread has `grace` to take the quit; when
    // it has not, the listening thread takes it and runs `steps`, which run
    // the termination steps when they can and say so (true): the process
    // then ends at once (exit code 0). When they cannot (false: something is
    // on its way that only the window's thread can finish), the quit is
    // given back to the window's thread. `steps` must be safe off the
    // window's thread. Set before the event loop runs.
    void endAlone(std::chrono::milliseconds grace, std::function<bool()> steps);
    // The window's thread asks for the termination steps: true when they are
    // its to run (once taken, they stay its own). While the listening thread
    // holds them, waits at most `wait` for it to give them back (true) or to
    // end the process; false when it does neither in time.
    bool takeQuit(std::chrono::milliseconds wait);
    // When the first signal came, on the steady clock (any thread); nothing
    // before one.
    std::optional<std::chrono::steady_clock::time_point> heardAt() const;

signals:
    // Emitted on the GUI thread before the quit.
    void received(int signalNumber);

private:
    void listen();
    void tell(int signalNumber);
    // The listening thread, after the first signal: ends the process when
    // the window's thread leaves the quit to it.
    void endUnlessTaken();

    // Who runs the termination steps.
    enum class Quit { open, window, listener, givenBack };

    bool m_installed = false;
    std::atomic<int> m_heard{0};
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_atOnce;  // under m_mutex
    std::atomic<std::chrono::steady_clock::rep> m_heardAt{0};
    std::mutex m_quitMutex;
    std::condition_variable m_quitChanged;
    std::chrono::milliseconds m_grace{0};  // under m_quitMutex
    std::function<bool()> m_endAlone;      // under m_quitMutex
    Quit m_quit = Quit::open;              // under m_quitMutex
    std::thread m_listener;
};

}  // namespace lumo
