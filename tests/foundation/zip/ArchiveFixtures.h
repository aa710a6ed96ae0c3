#pragma once
// Helpers for the archive and document tests: running the system's tools
// (Python, Info-ZIP, gzip) to make fixtures at test time, and file access.

#include "support/HangBound.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

namespace lumo::test {

inline constexpr const char* kPython = "/usr/bin/python3";

// Runs `program` with `arguments` in `directory`; fails the test with its
// output when it does not exit with 0.
inline bool runTool(const QString& program, const QStringList& arguments, const QString& directory = {}) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(kHangMs)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return false;
    }
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed:\n"
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

// Writes `script` beside the fixtures and runs it with Python, the fixture
// folder as its first argument.
inline bool runPython(const std::string& directory, const std::string& script, const QStringList& arguments = {}) {
    const QString path = QString::fromStdString(directory + "/make-fixtures.py");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(script.data(), qsizetype(script.size()));
    file.close();
    return runTool(kPython, QStringList{path, QString::fromStdString(directory)} + arguments,
                   QString::fromStdString(directory));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace lumo::test
