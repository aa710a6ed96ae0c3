/*
 * Mounts a folder over another through Linux's mount call and undoes that on destruction.
 */
#include "support/ScopedBindMount.h"

#include <sys/mount.h>

namespace lumo::test {

namespace fs = std::filesystem;

ScopedBindMount::ScopedBindMount(const fs::path& from, const fs::path& to, bool readOnly) : m_to(to) {
    fs::create_directories(to);
    m_mounted = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // The kernel ignores the read-only flag on a first bind, so a remount sets it.
    if (m_mounted && readOnly)
        m_readOnly = ::mount(nullptr, to.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

ScopedBindMount::~ScopedBindMount() {
    if (m_mounted)
        ::umount2(m_to.c_str(), MNT_DETACH);
}

}  // namespace lumo::test
