#pragma once

#include "library/CachedImageManager.h"
#include "library/PhotoAssetCollection.h"
#include "library/SmartAlbumType.h"
#include "photos/PhotoFetchOptions.h"
#include "photos/PhotoLibraryChange.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace lumo {

class PhotoLibrary;

// An album of the photo library kept up to date: its assets newest first as
// a PhotoAssetCollection, rebuilt when a library change alters what the
// album's fetch returns (a change that does not touch the album leaves the
// collection as it is). Lives on the GUI thread; it registers with the
// library when made and unregisters when it goes.
//
// The album is bound when the collection is made: from fetch options given
// outright, from a smart album type, or from the name of a user album, which
// is made when it is missing and `createAlbumIfNotFound` is set. Without an
// album (a name nobody made) the collection stays empty.
class PhotoCollection : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY photoAssetsChanged)
public:
    // The album is what `albumOptions` fetch (the spatial album:
    // PhotoFetchOptions::spatialAlbum).
    PhotoCollection(std::shared_ptr<PhotoLibrary> library, PhotoFetchOptions albumOptions, QString albumName = {},
                    QObject* parent = nullptr);
    PhotoCollection(std::shared_ptr<PhotoLibrary> library, SmartAlbumType smartAlbumType, QObject* parent = nullptr);
    PhotoCollection(std::shared_ptr<PhotoLibrary> library, QString albumName, bool createAlbumIfNotFound,
                    QObject* parent = nullptr);
    ~PhotoCollection() override;

    const std::shared_ptr<PhotoAssetCollection>& photoAssets() const { return m_photoAssets; }
    const QString& albumName() const { return m_albumName; }
    std::optional<SmartAlbumType> smartAlbumType() const { return m_smartAlbumType; }
    CachedImageManager& cache() { return m_cache; }
    const std::optional<PhotoFetchOptions>& assetCollection() const { return m_assetCollection; }
    bool createAlbumIfNotFound() const { return m_createAlbumIfNotFound; }
    int count() const { return m_photoAssets ? m_photoAssets->count() : 0; }

    // Replaces the collection with `fetchResult`, or with a fresh fetch of
    // the album (newest first) when none is given. Call on the GUI thread.
    void refreshPhotoAssets(std::optional<PhotoFetchResult> fetchResult = std::nullopt);
    // A library change: on the GUI thread, fetch the album again and refresh
    // when the result differs from the collection's.
    void photoLibraryDidChange(const PhotoLibraryChange& change);

signals:
    void photoAssetsChanged();

private:
    void observeLibrary();
    std::optional<PhotoFetchResult> fetchAlbum() const;

    std::shared_ptr<PhotoLibrary> m_library;
    std::shared_ptr<PhotoAssetCollection> m_photoAssets;
    QString m_albumName;
    std::optional<SmartAlbumType> m_smartAlbumType;
    CachedImageManager m_cache;
    std::optional<PhotoFetchOptions> m_assetCollection;
    bool m_createAlbumIfNotFound = false;
    uint64_t m_observerToken = 0;
};

}  // namespace lumo
