// A temporary folder of the test process's own, named in TMPDIR before
// anything asks for one and removed when the process ends.
//
// CTest runs every case of a program as a process of its own, many at once.
// Whatever the code under test keeps in "the temporary directory" (the
// application's private folder in it, a recording's kept frames, Qt's caches)
// would otherwise be one folder for all of them, and a case would find, or
// remove, the files of another.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace lumo::test {

class ProcessTemporaryFolder {
public:
    // `program` names the folder (argv[0]); it is made in the temporary
    // directory the process was started with.
    explicit ProcessTemporaryFolder(const char* program) {
        const char* inherited = std::getenv("TMPDIR");
        std::string base = inherited && *inherited ? inherited : "/tmp";
        std::error_code error;
        if (!std::filesystem::is_directory(base, error))
            base = "/tmp";
        std::string pattern =
            base + "/" + std::filesystem::path(program ? program : "test").filename().string() + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_path = pattern;
        m_owner = ::getpid();
        ::setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~ProcessTemporaryFolder() {
        // A child forked from the process leaves the folder to its parent.
        if (m_path.empty() || ::getpid() != m_owner)
            return;
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ProcessTemporaryFolder(const ProcessTemporaryFolder&) = delete;
    ProcessTemporaryFolder& operator=(const ProcessTemporaryFolder&) = delete;

    bool isValid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    pid_t m_owner = 0;
};

}  // namespace lumo::test
