#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace lumo {

// Where a library's media files live, and what the index stores of them: a
// path relative to one of two roots, never an absolute one, so a library
// that is copied or moved keeps finding its files and never reaches a file
// outside its folders.
//
// The media folder holds new files under their own names ("20240102030405.MOV",
// "Holiday_SBS.MOV"); a name already taken gets "-1", "-2"… before its
// extension. Libraries made before kept their files in the library's own
// "Media/<2 hex>/<UUID>.<ext>"; those stay there and are read as they are.
class MediaFolder {
public:
    enum class Root : int { media = 0, library = 1 };

    MediaFolder(std::string mediaFolder, std::string libraryMediaFolder);

    const std::string& path(Root root) const { return root == Root::media ? m_media : m_library; }

    // The file a stored path names, or nothing when the stored path is empty,
    // absolute, climbs out (".."), or leads through a link out of its root.
    std::optional<std::string> resolve(Root root, const std::string& relative) const;
    // The stored form of an older index's absolute path under the library's
    // own media folder: its last two parts ("<2 hex>/<UUID>.<ext>").
    static std::string relativeOfOlderPath(const std::string& absolutePath);

    // A file name the media folder can take for `wanted` (a name without
    // folders, not hidden; otherwise `fallback`), made unique against the
    // folder and the names reserved and not yet released. The answer is
    // reserved until release().
    std::string reserve(const std::string& wanted, const std::string& fallback);
    void release(const std::string& name);

private:
    std::string m_media;
    std::string m_library;
    std::mutex m_mutex;
    std::set<std::string> m_reserved;
};

}  // namespace lumo
