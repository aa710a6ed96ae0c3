#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// Where a file or folder lives: its filesystem and, where the kernel says,
// its mount. A bind mount of a filesystem has the filesystem's device but a
// mount of its own, and rename(2) refuses to cross it. A kernel that cannot
// tell the mount answers none. Links are not followed.
struct MountPlace {
    dev_t device = 0;
    std::optional<uint64_t> mount;

    bool operator==(const MountPlace&) const = default;

    static std::optional<MountPlace> ofPath(const std::string& path);
    static std::optional<MountPlace> ofDescriptor(int fd);
};

}  // namespace lumo
