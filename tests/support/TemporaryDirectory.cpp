#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace lumo::test {

namespace {

// Folders not yet removed. Fixtures that share their files across a test
// suite often keep their folder for the life of the process and never
// destroy it; whatever is still listed when the process ends is removed
// then, so no run leaves files behind. Only by the process that made it: a
// forked death-test child that exits normally leaves its parent's alone.
class LiveDirectories {
public:
    static LiveDirectories& shared() {
        static LiveDirectories directories;
        return directories;
    }
    ~LiveDirectories() {
        std::error_code ignored;
        for (const auto& [path, owner] : m_paths) {
            if (owner == getpid())
                std::filesystem::remove_all(path, ignored);
        }
    }
    void add(const std::filesystem::path& path) {
        std::lock_guard lock(m_mutex);
        m_paths.emplace(path, getpid());
    }
    void remove(const std::filesystem::path& path) {
        std::lock_guard lock(m_mutex);
        m_paths.erase(path);
    }

private:
    std::mutex m_mutex;
    std::map<std::filesystem::path, pid_t> m_paths;
};

}  // namespace

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(std::filesystem::temp_directory_path()) {}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& parent) {
    std::string pattern = (parent / "lumo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
    LiveDirectories::shared().add(m_path);
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    LiveDirectories::shared().remove(m_path);
}

}  // namespace lumo::test
