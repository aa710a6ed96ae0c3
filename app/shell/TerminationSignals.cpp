#include "shell/TerminationSignals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// What the listener reads when the instance goes: no signal has that number.
constexpr unsigned char kStopListening = 0;

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];

void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing else is async-signal-safe here; a full pipe already holds a quit.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] >= 0) {
        qWarning() << "TerminationSignals: already installed";
        return;
    }
    // The handler's end never blocks; the listener's does, until a byte comes.
    if (::pipe2(g_pipe, O_CLOEXEC) != 0 || ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK) != 0) {
        qWarning() << "TerminationSignals: no pipe:" << strerror(errno);
        if (g_pipe[0] >= 0) {
            ::close(g_pipe[0]);
            ::close(g_pipe[1]);
        }
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_listener = std::thread([this] { listen(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    m_installed = true;
}

TerminationSignals::~TerminationSignals() {
    if (!m_installed)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    // A pipe full of signals already woke the listener; otherwise this does.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &kStopListening, 1);
    m_listener.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::atOnce(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (!heard()) {
            m_atOnce.push_back(std::move(work));
            return;
        }
    }
    work();
}

void TerminationSignals::listen() {
    for (;;) {
        unsigned char byte = kStopListening;
        const ssize_t count = ::read(g_pipe[0], &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || byte == kStopListening)
            return;
        tell(byte);
    }
}

void TerminationSignals::endAlone(std::chrono::milliseconds grace, std::function<bool()> steps) {
    std::lock_guard lock(m_quitMutex);
    m_grace = grace;
    m_endAlone = std::move(steps);
}

bool TerminationSignals::takeQuit(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_quitMutex);
    m_quitChanged.wait_for(lock, wait, [this] { return m_quit != Quit::listener; });
    if (m_quit == Quit::listener)
        return false;
    m_quit = Quit::window;
    m_quitChanged.notify_all();
    return true;
}

std::optional<std::chrono::steady_clock::time_point> TerminationSignals::heardAt() const {
    const auto at = m_heardAt.load();
    if (at == 0)
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
}

void TerminationSignals::endUnlessTaken() {
    std::function<bool()> steps;
    {
        std::unique_lock lock(m_quitMutex);
        if (!m_endAlone)
            return;
        m_quitChanged.wait_for(lock, m_grace, [this] { return m_quit != Quit::open; });
        if (m_quit != Quit::open)
            return;
        m_quit = Quit::listener;
        steps = m_endAlone;
    }
    if (steps()) {
        // What was written stays written; nothing else is run: the window's
        // thread is held, and the statics' end would wait for it.
        std::fflush(nullptr);
        ::_exit(0);
    }
    std::lock_guard lock(m_quitMutex);
    m_quit = Quit::givenBack;
    m_quitChanged.notify_all();
}

void TerminationSignals::tell(int signalNumber) {
    std::vector<std::function<void()>> work;
    bool first = false;
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(m_mutex);
        first = !heard();
        if (first) {
            m_heardAt = now.time_since_epoch().count();
            work.swap(m_atOnce);
        }
        m_heard = signalNumber;
    }
    for (const auto& step : work)
        step();
    // On the window's thread, once its event loop runs; the start, before
    // that, asks heard() itself.
    QMetaObject::invokeMethod(
        this,
        [this, signalNumber] {
            emit received(signalNumber);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    if (first)
        endUnlessTaken();
}

}  // namespace lumo
