#pragma once

#include <filesystem>

namespace lumo::test {

// A bind mount of a folder onto another (made when missing), read-only if
// asked, gone with the object. Mounting needs root: where it is not allowed,
// mounted() says so and the test skips.
class ScopedBindMount {
public:
    ScopedBindMount(const std::filesystem::path& from, const std::filesystem::path& to, bool readOnly = false);
    ~ScopedBindMount();
    ScopedBindMount(const ScopedBindMount&) = delete;
    ScopedBindMount& operator=(const ScopedBindMount&) = delete;

    bool mounted(bool readOnly = false) const { return m_mounted && m_readOnly == readOnly; }

private:
    std::filesystem::path m_to;
    bool m_mounted = false;
    bool m_readOnly = false;
};

}  // namespace lumo::test
