#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace lumo {

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so that the
// application's termination steps run as they do when its window closes.
// The handler only writes the signal's number into a pipe; the GUI thread
// reads it and calls QCoreApplication::quit(). One instance at a time; the
// earlier handlers come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The handlers are in place.
    bool isInstalled() const { return m_installed; }

signals:
    // Emitted on the GUI thread before the quit.
    void received(int signalNumber);

private:
    void readPending();

    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace lumo
