#include "shell/TerminationSignals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

#include <cerrno>
#include <csignal>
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

void TerminationSignals::tell(int signalNumber) {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(m_mutex);
        const bool first = m_heard.exchange(signalNumber) == 0;
        if (first)
            work.swap(m_atOnce);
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
}

}  // namespace lumo
