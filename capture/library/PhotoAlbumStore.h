#pragma once

#include "media/Error.h"
#include "photos/PhotoFetchOptions.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lumo {

class PhotoLibrary;

// An album the user made: a name, a local identifier of its own, and the
// assets it holds as a fetch of their identifiers (a new album holds none).
struct PhotoAlbum {
    std::string localIdentifier;
    QString name;
    std::vector<std::string> assetIdentifiers;

    // The album's assets, newest first.
    PhotoFetchOptions fetchOptions() const;
};

// The user's albums of a photo library, kept beside its index as JSON
// ("Albums.json") and replaced whole on every change, so a crash leaves the
// old list or the new one. Albums are found by name; names compare exactly.
class PhotoAlbumStore {
public:
    static constexpr const char* kFileName = "Albums.json";

    explicit PhotoAlbumStore(std::string libraryFolder);
    explicit PhotoAlbumStore(const PhotoLibrary& library);

    // The album of that name; nothing when there is none. Io or InvalidInput
    // when the list cannot be read.
    Result<std::optional<PhotoAlbum>> find(const QString& name) const;
    // The album of that name, made (empty) when there is none yet.
    Result<PhotoAlbum> findOrCreate(const QString& name);
    Result<std::vector<PhotoAlbum>> albums() const;

private:
    Status write(const std::vector<PhotoAlbum>& albums);

    std::string m_path;
};

}  // namespace lumo
