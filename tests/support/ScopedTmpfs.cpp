/*
 * Mounts a size-limited in-memory filesystem, can turn it read-only in place, and detaches it on
 * destruction.
 */
#include "support/ScopedTmpfs.h"

#include <sys/mount.h>

namespace lumo::test {

namespace fs = std::filesystem;

ScopedTmpfs::ScopedTmpfs(const fs::path& folder, const std::string& size) : m_folder(folder) {
    fs::create_directories(folder);
    m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
    // A lazy detach, so files still open don't make the unmount fail.
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::remountReadOnly() {
    return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace lumo::test
