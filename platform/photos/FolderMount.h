#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The filesystem a folder lies on, told by the folder it is mounted at and
// its type: both stay the same from one boot to the next, where a device
// number may not (a disk plugged in another order, a filesystem numbered
// when it is mounted).
//
// A disk that is not mounted leaves its mount point, an empty folder of the
// filesystem below, which is mounted elsewhere; a folder emptied by hand
// stays on its own filesystem. So a media folder that holds none of its
// files is away when it now lies on another filesystem than the one it
// belongs on (MediaFolderPresence).
struct FolderMount {
    std::string mountPoint;
    int64_t type = 0;  // statfs(2)'s f_type

    bool operator==(const FolderMount&) const = default;

    // Nothing when the folder cannot be looked at. Links on the way are
    // followed: the folder is where they lead.
    static std::optional<FolderMount> of(const std::string& folder);

    // Whether a disk meant to be mounted at or above a folder is not, that
    // is, the folder lies at or below one of `diskPlaces` while its
    // filesystem (this one) is mounted above that place. The places are the
    // recorded mount point of the folder's filesystem, or, for a folder
    // whose filesystem was never recorded, where disks are usually mounted.
    bool belowAMissingDisk(const std::string& folder, const std::vector<std::string>& diskPlaces) const;
    // Where disks are mounted: the mount points of `fstab` (but "/"), and the
    // folders under which desktops mount removable disks.
    static std::vector<std::string> diskPlaces(const std::string& fstab = "/etc/fstab");
};

}  // namespace lumo
