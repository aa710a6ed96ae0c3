/*
 * Finds the top folder of the mount a folder lies on, and judges from that whether a disk expected
 * at or above the folder is absent. The expected places come from a fixed list joined with the
 * mount points read from an fstab file. Paths are resolved through links before they are compared.
 */
#include "photos/FolderMount.h"

#include "media/MountPlace.h"

#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies inside it.
bool within(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components: "/media/disk" is within "/media", "/mediafiles" is not.
    auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

// A field of fstab(5), where a space, a tab or a backslash is written as
// its octal escape ("\040").
std::string unescaped(const std::string& field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string text;
    for (size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size() && octal(field[at + 1]) && octal(field[at + 2]) &&
            octal(field[at + 3])) {
            // "\040" is read as octal 40, which is 32, a space.
            text += char(std::stoi(field.substr(at + 1, 3), nullptr, 8));
            at += 3;
            continue;
        }
        text += field[at];
    }
    return text;
}

}  // namespace

std::optional<FolderMount> FolderMount::of(const std::string& folder) {
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error)
        return std::nullopt;
    const auto place = MountPlace::ofPath(real.string());
    struct statfs volume {};
    if (!place || ::statfs(real.c_str(), &volume) != 0)
        return std::nullopt;
    // Up to the last folder on the same mount: a bind mount is a mount of
    // its own, though its device is the filesystem's.
    fs::path top = real;
    while (top.has_relative_path()) {
        const fs::path parent = top.parent_path();
        const auto above = MountPlace::ofPath(parent.string());
        if (!above || !(*above == *place))
            break;
        top = parent;
    }
    return FolderMount{top.string(), int64_t(volume.f_type)};
}

bool FolderMount::belowAMissingDisk(const std::string& folder, const std::vector<std::string>& diskPlaces) const {
    std::error_code error;
    // Unlike canonical(), this accepts a folder whose last parts do not exist.
    const fs::path real = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const fs::path mount(mountPoint);
    for (const fs::path place : diskPlaces) {
        // For "/mnt/disk/photos" with this mount at "/", the place "/mnt" gives true. Once a disk
        // is mounted at the place itself, the two are equal and nothing is missing.
        if (within(real, place) && within(place, mount) && place != mount)
            return true;
    }
    return false;
}

std::vector<std::string> FolderMount::diskPlaces(const std::string& fstab) {
    std::vector<std::string> places = {"/media", "/run/media", "/mnt"};
    std::ifstream file(fstab);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        if (!(fields >> device >> mountPoint) || device.front() == '#')
            continue;
        mountPoint = unescaped(mountPoint);
        // A trailing slash would add an empty last component to the path, and within() would then
        // fail to match.
        while (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        // Leaves out "/" and entries without an absolute path, such as swap's "none".
        if (mountPoint.size() > 1 && mountPoint.front() == '/')
            places.push_back(fs::path(mountPoint).lexically_normal().string());
    }
    return places;
}

}  // namespace lumo
