#pragma once

#include "support/HangBound.h"

#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>

namespace lumo::test {

// Another copy of the application holding the photo library in `folder`,
// through the library's own opening in a process of its own (the holder
// driver), until the object goes: what it writes for the processes it
// refuses is the real holder's. markClosing() does what that copy's quit
// does when it begins.
class LibraryHolder {
public:
    LibraryHolder(const QString& driver, const std::filesystem::path& folder) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(driver, {QString::fromStdString(folder.string())});
        m_holding = m_process.waitForStarted(kHangMs) && awaitLine("driver: holding");
    }
    ~LibraryHolder() { end(); }
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    bool holding() const { return m_holding; }
    qint64 pid() const { return m_process.processId(); }
    const std::string& output() const { return m_output; }

    // Its quit has begun: the library says so to those it refuses.
    bool markClosing() { return m_holding && m_process.write("closing\n") > 0 && awaitLine("driver: closing"); }

    // The copy ends, and the lock with it.
    void end() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kHangMs)) {
            m_process.kill();
            m_process.waitForFinished(kHangMs);
        }
        m_holding = false;
    }

private:
    bool awaitLine(const std::string& line) {
        for (;;) {
            if (m_output.find(line + "\n") != std::string::npos)
                return true;
            if (!m_process.waitForReadyRead(kHangMs))
                return false;
            m_output += m_process.readAll().toStdString();
        }
    }

    QProcess m_process;
    std::string m_output;
    bool m_holding = false;
};

}  // namespace lumo::test
