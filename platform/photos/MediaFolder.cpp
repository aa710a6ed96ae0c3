/*
 * Turns stored relative paths into full ones under one of two roots, and hands out unused names
 * for new files in the media folder. Resolving reads only the two root strings, fixed at
 * construction, and takes no lock. Reserving and releasing share a set of names under a mutex, so
 * a name stays claimed before its file exists.
 */
#include "photos/MediaFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLongestName = 200;  // bytes, leaving room for a suffix under NAME_MAX

bool usableName(const std::string& name) {
    return !name.empty() && name.size() <= kLongestName && name.front() != '.' &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool taken(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling link still occupies its name.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Whether `inner` is `outer` or lies inside it.
bool within(const fs::path& inner, const fs::path& outer) {
    // Compares whole path parts, not characters: "/a/bc" is not within "/a/b".
    auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

}  // namespace

MediaFolder::MediaFolder(std::string mediaFolder, std::string libraryMediaFolder)
    : m_media(std::move(mediaFolder)), m_library(std::move(libraryMediaFolder)) {}

std::optional<std::string> MediaFolder::resolve(Root root, const std::string& relative) const {
    const fs::path stored(relative);
    if (relative.empty() || stored.is_absolute())
        return std::nullopt;
    // A trailing slash yields an empty last part, so "ab/" is refused too.
    for (const auto& part : stored)
        if (part == ".." || part == "." || part.empty())
            return std::nullopt;
    const fs::path base(path(root));
    const fs::path full = base / stored;
    // A link inside the folder may not lead out of it.
    std::error_code error;
    const fs::path realBase = fs::weakly_canonical(base, error);
    if (error)
        return std::nullopt;
    const fs::path realParent = fs::weakly_canonical(full.parent_path(), error);
    if (error || !within(realParent, realBase))
        return std::nullopt;
    return full.string();
}

std::string MediaFolder::relativeOfOlderPath(const std::string& absolutePath) {
    // "/lib/Media/3f/X.MOV" gives "3f/X.MOV"; a bare "X.MOV" has no parent and stays as it is.
    const fs::path path(absolutePath);
    const fs::path bucket = path.parent_path().filename();
    return (bucket.empty() ? path.filename() : bucket / path.filename()).string();
}

std::string MediaFolder::reserve(const std::string& wanted, const std::string& fallback) {
    const std::string name = usableName(wanted) ? wanted : fallback;
    const fs::path asPath(name);
    const std::string stem = asPath.stem().string();
    const std::string extension = asPath.extension().string();
    // Held from the check to the insert, or two threads could get the same name.
    std::lock_guard lock(m_mutex);
    std::string candidate = name;
    // With "a.MOV" on disk and "a-1.MOV" reserved, the answer is "a-2.MOV".
    for (int attempt = 1; m_reserved.count(candidate) || taken(m_media + "/" + candidate); ++attempt)
        candidate = stem + "-" + std::to_string(attempt) + extension;
    m_reserved.insert(candidate);
    return candidate;
}

void MediaFolder::release(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_reserved.erase(name);
}

}  // namespace lumo
