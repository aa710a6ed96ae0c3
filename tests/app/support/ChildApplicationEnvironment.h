#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <filesystem>

namespace lumo::test {

// The folders a child application process is started with; an empty HOME
// leaves the test's own.
struct ChildApplicationFolders {
    std::filesystem::path home;
    std::filesystem::path temporary;
    std::filesystem::path config;
    std::filesystem::path data;
    std::filesystem::path cache;
    std::filesystem::path runtime;
};

// This process's environment with the child's folders, no capture backend
// chosen from outside and, under the address checker, no leak check of the
// child's own: its exit code would carry the leak report of graphics drivers
// unloaded before exit, and these tests are about how it ends.
inline QProcessEnvironment childApplicationEnvironment(const ChildApplicationFolders& folders) {
    const auto text = [](const std::filesystem::path& path) { return QString::fromStdString(path.string()); };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!folders.home.empty())
        environment.insert("HOME", text(folders.home));
    environment.insert("TMPDIR", text(folders.temporary));
    environment.insert("XDG_CONFIG_HOME", text(folders.config));
    environment.insert("XDG_DATA_HOME", text(folders.data));
    environment.insert("XDG_CACHE_HOME", text(folders.cache));
    environment.insert("XDG_RUNTIME_DIR", text(folders.runtime));
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    environment.remove("LUMO_CAPTURE_BACKEND");
    return environment;
}

}  // namespace lumo::test
