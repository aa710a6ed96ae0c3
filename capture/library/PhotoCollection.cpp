/*
 * Binds an album to fetch options at construction and turns the rows they fetch into a
 * PhotoAssetCollection. Construction fetches no assets, so the collection is empty until
 * refreshPhotoAssets() is called or a library change brings rows. A change notice is queued to the
 * application's thread, where the album is fetched again and the rows are compared with the
 * present ones. When they differ, a new collection is swapped in and photoAssetsChanged is
 * emitted.
 */
#include "library/PhotoCollection.h"

#include "library/PhotoAlbumStore.h"
#include "photos/PhotoLibrary.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

namespace lumo {
namespace {

Q_LOGGING_CATEGORY(photoCollectionLog, "PhotoCollection")

bool sameContent(const PhotoFetchResult& a, const PhotoFetchResult& b) {
    // Two null results are equal; a null one and an empty list are not.
    if (!a || !b)
        return a == b;
    if (a->size() != b->size())
        return false;
    // Rows are compared place by place, so the same assets in another order count as a change.
    for (size_t i = 0; i < a->size(); ++i)
        if ((*a)[i] != (*b)[i])
            return false;
    return true;
}

}  // namespace

PhotoCollection::PhotoCollection(std::shared_ptr<PhotoLibrary> library, PhotoFetchOptions albumOptions,
                                 QString albumName, QObject* parent)
    : QObject(parent),
      m_library(std::move(library)),
      m_photoAssets(std::make_shared<PhotoAssetCollection>(std::make_shared<std::vector<PhotoAssetRecord>>())),
      m_albumName(std::move(albumName)),
      m_assetCollection(std::move(albumOptions)) {
    observeLibrary();
}

PhotoCollection::PhotoCollection(std::shared_ptr<PhotoLibrary> library, SmartAlbumType smartAlbumType,
                                 QObject* parent)
    : PhotoCollection(std::move(library), smartAlbumFetchOptions(smartAlbumType), QString(), parent) {
    // Set in the body because a constructor that delegates cannot initialise members itself.
    m_smartAlbumType = smartAlbumType;
}

PhotoCollection::PhotoCollection(std::shared_ptr<PhotoLibrary> library, QString albumName,
                                 bool createAlbumIfNotFound, QObject* parent)
    : QObject(parent),
      m_library(std::move(library)),
      m_photoAssets(std::make_shared<PhotoAssetCollection>(std::make_shared<std::vector<PhotoAssetRecord>>())),
      m_albumName(std::move(albumName)),
      m_createAlbumIfNotFound(createAlbumIfNotFound) {
    if (m_library) {
        PhotoAlbumStore store(*m_library);
        if (m_createAlbumIfNotFound) {
            auto album = store.findOrCreate(m_albumName);
            if (album.ok())
                m_assetCollection = album.value().fetchOptions();
            else
                qCWarning(photoCollectionLog).noquote()
                    << "PhotoCollection cannot make the album" << m_albumName << ":"
                    << QString::fromStdString(album.error().description);
        } else {
            auto album = store.find(m_albumName);
            // The lookup can succeed without finding an album. That leaves the collection unbound
            // without a warning; only a failed lookup is logged.
            if (album.ok() && album.value())
                m_assetCollection = album.value()->fetchOptions();
            else if (!album.ok())
                qCWarning(photoCollectionLog).noquote()
                    << "PhotoCollection cannot read the albums:" << QString::fromStdString(album.error().description);
        }
    }
    // Registered even when no album was bound: fetchAlbum() then returns nothing and each notice
    // leaves the collection as it is.
    observeLibrary();
}

void PhotoCollection::observeLibrary() {
    if (!m_library)
        return;
    // The library calls on its own queue; the collection is reached on the
    // GUI thread only, through the application object, once it still exists.
    QPointer<PhotoCollection> self(this);
    m_observerToken = m_library->addChangeObserver([self](const PhotoLibraryChange& change) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        // The change is captured by copy because the queued call runs after this callback has
        // returned, when the library's reference may be gone.
        QMetaObject::invokeMethod(
            application,
            [self, change] {
                if (self)
                    self->photoLibraryDidChange(change);
            },
            Qt::QueuedConnection);
    });
}

PhotoCollection::~PhotoCollection() {
    if (m_library)
        m_library->removeChangeObserver(m_observerToken);
}

// Nothing means no library, no album or a failed fetch, and the callers then keep the rows they
// have. An album without assets gives an empty list instead, which does replace them.
std::optional<PhotoFetchResult> PhotoCollection::fetchAlbum() const {
    if (!m_library || !m_assetCollection)
        return std::nullopt;
    // Copied so that forcing the order leaves the options seen through assetCollection() as they
    // were given.
    PhotoFetchOptions options = *m_assetCollection;
    options.order = PhotoFetchOptions::Order::NewestFirst;
    auto records = m_library->fetchAssets(options);
    if (!records.ok()) {
        qCWarning(photoCollectionLog).noquote() << "PhotoCollection fetch failed:"
                                                << QString::fromStdString(records.error().description);
        return std::nullopt;
    }
    return std::make_shared<const std::vector<PhotoAssetRecord>>(std::move(records.value()));
}

// Does not compare with the present rows: once there is a result, the signal goes out even when
// nothing differs.
void PhotoCollection::refreshPhotoAssets(std::optional<PhotoFetchResult> fetchResult) {
    if (!fetchResult)
        fetchResult = fetchAlbum();
    if (!fetchResult)
        return;
    // A new object rather than an edit, so whoever holds the old pointer keeps the rows and
    // positions they were using. The element cache and the next() position start afresh.
    m_photoAssets = std::make_shared<PhotoAssetCollection>(*fetchResult);
    qCDebug(photoCollectionLog, "PhotoCollection photoAssets refreshed: %ld", long(m_photoAssets->count()));
    emit photoAssetsChanged();
}

void PhotoCollection::photoLibraryDidChange(const PhotoLibraryChange&) {
    auto fetched = fetchAlbum();
    if (!fetched)
        return;
    if (sameContent(*fetched, m_photoAssets->fetchResult()))
        return;
    // Handing over the rows just compared avoids a second fetch, which could return something
    // else.
    refreshPhotoAssets(*fetched);
}

}  // namespace lumo
