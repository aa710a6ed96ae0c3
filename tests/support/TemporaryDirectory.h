#pragma once

#include <filesystem>
#include <string>

namespace lumo::test {

// A fresh folder for one test's files, removed with everything in it when
// the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    // Made in `parent` instead (a folder of the system's, for a test that
    // runs as root).
    explicit TemporaryDirectory(const std::filesystem::path& parent);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace lumo::test
