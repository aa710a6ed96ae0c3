/*
 * Asks statx for the device and mount of a path or an open descriptor, and gives nothing when the
 * call fails.
 */
#include "media/MountPlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace lumo {
namespace {

std::optional<MountPlace> placeAt(int directoryFd, const char* path, int flags) {
    struct statx info {};
    if (::statx(directoryFd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    MountPlace place;
    place.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    // The call can succeed without supplying the mount; only the returned mask tells.
    if (info.stx_mask & STATX_MNT_ID)
        place.mount = info.stx_mnt_id;
    return place;
}

}  // namespace

std::optional<MountPlace> MountPlace::ofPath(const std::string& path) { return placeAt(AT_FDCWD, path.c_str(), 0); }

// With AT_EMPTY_PATH the empty path means the descriptor itself.
std::optional<MountPlace> MountPlace::ofDescriptor(int fd) { return placeAt(fd, "", AT_EMPTY_PATH); }

}  // namespace lumo
