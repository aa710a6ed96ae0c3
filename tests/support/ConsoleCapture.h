/*
 * Gathers Qt log messages into a static list by swapping in its own message handler and restoring
 * the earlier one on destruction.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace lumo::test {

// Collects the Qt console lines written while it lives (one at a time).
class ConsoleCapture {
public:
    ConsoleCapture() {
        clear();
        s_previous = qInstallMessageHandler(&handler);
    }
    ~ConsoleCapture() { qInstallMessageHandler(s_previous); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList lines() const {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }
    void clear() {
        std::lock_guard lock(s_mutex);
        s_lines.clear();
    }

private:
    // Static because Qt takes a plain function pointer, so the state is static too. Messages are
    // not passed on to the previous handler; the lock covers logging from several threads.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(s_mutex);
        s_lines << message;
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

}  // namespace lumo::test
