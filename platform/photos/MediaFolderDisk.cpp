#include "photos/MediaFolderDisk.h"

#include "media/MountPlace.h"

#include <sys/stat.h>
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
            text += char(std::stoi(field.substr(at + 1, 3), nullptr, 8));
            at += 3;
            continue;
        }
        text += field[at];
    }
    return text;
}

// The folder as its links lead, as far as it is there.
std::optional<fs::path> realPath(const std::string& folder) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(folder, error);
    if (error)
        return std::nullopt;
    return real;
}

// Whether `place`, at or above the folder `real`, is not mounted: the
// folder lies on a filesystem mounted above it.
bool unmountedAbove(const fs::path& real, const fs::path& place, const MediaFolderDisk::Filesystem& now) {
    const fs::path mount(now.mountPoint);
    return within(real, place) && within(place, mount) && place != mount;
}

// The folder itself when it is there, else the nearest one above it that
// is: where it would be made.
std::string nearestFolder(const std::string& folder) {
    std::error_code error;
    fs::path at = fs::absolute(folder, error);
    while (!error && at.has_relative_path() && !fs::is_directory(at, error)) {
        error.clear();
        at = at.parent_path();
    }
    return at.string();
}

// Whether a regular file is anywhere in `folder`, hidden ones (and hidden
// folders, the staging folder among them) aside; links are not followed.
bool holdsAFile(const std::string& folder) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        if (name.empty() || name.front() == '.') {
            std::error_code ignored;
            if (walk->is_directory(ignored))
                walk.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (::lstat(walk->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return true;
    }
    return false;
}

}  // namespace

std::optional<MediaFolderDisk::Filesystem> MediaFolderDisk::Filesystem::of(const std::string& folder) {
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
    return Filesystem{top.string(), int64_t(volume.f_type)};
}

MediaFolderDisk::Places MediaFolderDisk::Places::ofSystem(const std::string& fstab) {
    Places places;
    places.desktopRoots = {"/media", "/run/media"};
    std::ifstream file(fstab);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        if (!(fields >> device >> mountPoint) || device.front() == '#')
            continue;
        mountPoint = unescaped(mountPoint);
        while (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        if (mountPoint.size() > 1 && mountPoint.front() == '/')
            places.mountPoints.push_back(fs::path(mountPoint).lexically_normal().string());
    }
    return places;
}

std::optional<std::string> MediaFolderDisk::missingDisk(const std::string& folder, bool there, const Filesystem& now,
                                                        const Places& places, const std::string& recordedMountPoint) {
    const auto real = realPath(folder);
    if (!real)
        return std::nullopt;
    // A mount point that stays while its disk is out: the empty folder is
    // the disk's place, and so is a folder still to be made below it. One
    // that is there below it lies on the filesystem above, made there.
    std::vector<std::string> mountPoints = places.mountPoints;
    if (!recordedMountPoint.empty())
        mountPoints.push_back(recordedMountPoint);
    for (const fs::path place : mountPoints) {
        if (unmountedAbove(*real, place, now) && (!there || *real == place))
            return place.string();
    }
    // A desktop makes its mount point for the disk and removes it with the
    // disk: a folder that is there at or below that level is the user's.
    if (there)
        return std::nullopt;
    for (const fs::path root : places.desktopRoots) {
        if (!within(*real, root) || *real == root)
            continue;
        const fs::path below = real->lexically_relative(root);
        auto part = below.begin();
        const fs::path user = *part++;
        if (part == below.end())
            continue;
        const fs::path place = root / user / *part;
        if (unmountedAbove(*real, place, now))
            return place.string();
    }
    return std::nullopt;
}

MediaFolderDisk::Finding MediaFolderDisk::find(const std::string& folder, const Index& index, const Places& places) {
    Facts facts;
    std::error_code error;
    facts.there = fs::is_directory(folder, error);
    facts.hasRows = index.hasRows;
    facts.holdsARowsFile = index.holdsARowsFile;
    // Where it lies, or, when it is not there, where it would be made. A
    // folder that cannot be looked at is taken for one away.
    const auto now = Filesystem::of(facts.there ? folder : nearestFolder(folder));
    // An index without rows loses nothing wherever the folder lies: the
    // record binds it to nothing, and only says where a disk was mounted.
    facts.recorded = index.recorded && index.hasRows;
    std::string diskPlace;
    if (facts.recorded) {
        const auto real = realPath(folder);
        facts.onRecordedFilesystem = now && *now == *index.recorded;
        facts.recordedDiskMissing = !now || (real && unmountedAbove(*real, index.recorded->mountPoint, *now));
        if (facts.there && now && real && !facts.onRecordedFilesystem && now->mountPoint == real->string())
            facts.coversRecorded = Filesystem::of(real->parent_path().string()) == index.recorded;
        if (facts.recordedDiskMissing)
            diskPlace = index.recorded->mountPoint;
        // The disk seen over the folder unmounted: what is missing is taken
        // to be on it (the walk of the index only then).
        if (facts.there && facts.onRecordedFilesystem && real && !index.diskOver.empty() &&
            real->string() == index.diskOver) {
            facts.diskOverMissing = index.missesARowsFile && index.missesARowsFile();
            if (facts.diskOverMissing)
                diskPlace = index.diskOver;
        }
    } else if (!now) {
        facts.guessedDiskMissing = true;
    } else if (auto place =
                   missingDisk(folder, facts.there, *now, places, index.recorded ? index.recorded->mountPoint : "")) {
        facts.guessedDiskMissing = true;
        diskPlace = *place;
    }
    // Looked for only where it can change the answer: the walk may be long.
    const bool settled =
        facts.holdsARowsFile ||
        (facts.recorded ? facts.onRecordedFilesystem || facts.recordedDiskMissing || facts.coversRecorded
                        : !facts.hasRows && !facts.guessedDiskMissing);
    facts.holdsFilesOfItsOwn = facts.there && !settled && holdsAFile(folder);

    Finding finding;
    finding.decision = decide(facts);
    if (finding.decision.state != State::present)
        finding.diskPlace = diskPlace;
    else if (facts.coversRecorded && index.missesARowsFile && index.missesARowsFile())
        finding.hiddenOn = index.recorded->mountPoint;
    return finding;
}

MediaFolderDisk::Decision MediaFolderDisk::decide(const Facts& facts) {
    constexpr Decision kAway{State::away, false, false, false};
    constexpr Decision kPresent{State::present, true, true, false};
    if (!facts.there) {
        // Made only where nothing of it is waited for: no rows, and not on
        // another filesystem than recorded, nor where a disk belongs that
        // is not mounted.
        const bool made =
            !facts.hasRows && (facts.recorded ? facts.onRecordedFilesystem : !facts.guessedDiskMissing);
        return Decision{State::missing, false, false, made};
    }
    // A disk mounted over the folder: the files saved before lie under it,
    // and keep their rows; the record stays with them. Once it is unmounted,
    // the files saved onto it are not there, and the folder waits for it.
    if (facts.recorded && facts.coversRecorded)
        return Decision{State::present, false, false, false, true};
    if (facts.recorded && facts.diskOverMissing)
        return Decision{State::diskOverAway, false, false, false};
    // Its own files say where it is, whatever the record says.
    if (facts.holdsARowsFile)
        return kPresent;
    if (facts.recorded) {
        if (facts.onRecordedFilesystem)
            return kPresent;  // emptied by hand, or all deleted through the library
        if (facts.holdsFilesOfItsOwn && !facts.recordedDiskMissing)
            return kPresent;  // the folder now
        return kAway;
    }
    if (facts.holdsFilesOfItsOwn)
        return kPresent;
    // A disk's place left empty takes nothing, rows or none: what is saved
    // there would be hidden under the disk once it is back.
    if (facts.guessedDiskMissing)
        return kAway;
    if (!facts.hasRows)
        return kPresent;
    // Emptied by hand, or a disk away where none was expected: saves go in,
    // and the rows wait until the folder holds files again.
    return Decision{State::present, false, false, false};
}

}  // namespace lumo
