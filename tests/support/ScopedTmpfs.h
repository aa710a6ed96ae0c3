#pragma once

#include <filesystem>
#include <string>

namespace lumo::test {

// A filesystem of `size` mounted on `folder` (made when missing) for the
// object's life. Mounting needs root: where it is not allowed, mounted()
// says so and the test skips.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::filesystem::path& folder, const std::string& size);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    bool mounted() const { return m_mounted; }
    bool remountReadOnly();

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

}  // namespace lumo::test
