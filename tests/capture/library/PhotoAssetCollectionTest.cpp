/*
 * Covers the way from library rows to what an album shows. The first tests read an in-memory fetch
 * result through the collection, with its bounds, cache and walks; the next ones open a real
 * library in a scratch folder and watch albums refresh as photos are added, marked or deleted.
 * Library changes reach an album through the event loop, so those tests wait for a signal or a
 * queued call before they look. The last test counts requests to a fake provider to see what the
 * image cache keeps.
 */
#include "library/CachedImageManager.h"
#include "library/PhotoAlbumStore.h"
#include "library/PhotoAssetCollection.h"
#include "library/PhotoCollection.h"
#include "library/PhotoObjectIdentity.h"
#include "photos/PhotoLibrary.h"
#include "support/HangBound.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace lumo {
namespace {

// Builds a fetch result without a library. The identifier repeats the position, so "asset3" at
// index 3 proves that the right row was read.
PhotoFetchResult rows(int count) {
    auto records = std::make_shared<std::vector<PhotoAssetRecord>>();
    for (int i = 0; i < count; ++i) {
        PhotoAssetRecord record;
        record.localIdentifier = "asset" + std::to_string(i);
        records->push_back(record);
    }
    return records;
}

TEST(PhotoAssetCollectionTest, PositionsAreCachedAndChecked) {
    PhotoAssetCollection collection(rows(5));
    EXPECT_EQ(collection.count(), 5);
    EXPECT_EQ(collection.endIndex(), 5);
    auto first = collection.at(3);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().identifier, "asset3");
    EXPECT_EQ(first.value().index, 3);
    // Only the position asked for is cached, and reading it again below must not add a second
    // entry.
    EXPECT_EQ(collection.cachedCount(), 1u);
    EXPECT_EQ(collection.at(3).value().identifier, "asset3");
    EXPECT_EQ(collection.cachedCount(), 1u);
    // With 5 rows the valid positions are 0 to 4; 5 is the first one past the end. Each bad
    // position gives an error value, not a crash or an empty asset.
    for (int position : {-1, 5, 1000}) {
        SCOPED_TRACE(position);
        auto outside = collection.at(position);
        ASSERT_FALSE(outside.ok());
        EXPECT_EQ(outside.error().kind, ErrorKind::InvalidInput);
    }
    // The end itself may be reached but not passed: after 4 comes 5, which equals endIndex, and
    // after 5 comes an error.
    EXPECT_EQ(collection.indexAfter(4).value(), 5);
    EXPECT_FALSE(collection.indexAfter(5).ok());
    EXPECT_FALSE(collection.indexBefore(0).ok());
    EXPECT_EQ(collection.index(1, 3).value(), 4);
    EXPECT_FALSE(collection.index(1, 5).ok());
    // Passing the limit is not an error but a success that holds nothing: 1 + 3 = 4 lies beyond 2.
    // Landing exactly on the limit is allowed, so 1 + 1 gives 2 in the next line. Without a limit,
    // 1 + 5 = 6 lies past the end and fails.
    EXPECT_EQ(collection.index(1, 3, 2).value(), std::nullopt);
    EXPECT_EQ(collection.index(1, 1, 2).value(), 2);
    EXPECT_EQ(collection.distance(1, 4), 3);
    // The upper bound is excluded, so 1 to 3 holds the two assets at 1 and 2. A range past the end
    // or with its bounds swapped is refused.
    EXPECT_EQ(collection.slice(1, 3).value().size(), 2u);
    EXPECT_FALSE(collection.slice(3, 6).ok());
    EXPECT_FALSE(collection.slice(3, 2).ok());
    int walked = 0;
    for (const PhotoAsset& asset : collection)
        EXPECT_EQ(asset.index, walked++);
    EXPECT_EQ(walked, 5);
    // The walk filled in the four positions not read before; position 3 was cached already and is
    // not counted twice.
    EXPECT_EQ(collection.cachedCount(), 5u);
}

TEST(PhotoAssetCollectionTest, TheOwnWalkEndsForGoodWhileLoopsStartAfresh) {
    PhotoAssetCollection collection(rows(2));
    EXPECT_EQ(collection.next()->identifier, "asset0");
    EXPECT_EQ(collection.next()->identifier, "asset1");
    EXPECT_FALSE(collection.next());
    // Asked twice on purpose: once at its end, the collection's own walk must stay there and not
    // begin again.
    EXPECT_FALSE(collection.next());
    // A loop keeps its own position, so it starts at the first asset although next has run out.
    auto loop = collection.begin();
    EXPECT_EQ((*loop).identifier, "asset0");
    // A null fetch result behaves as an empty one, and reading from it gives an error rather than
    // following the null pointer.
    PhotoAssetCollection empty(nullptr);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FALSE(empty.next());
    EXPECT_FALSE(empty.at(0).ok());
}

TEST(PhotoAssetCollectionTest, EqualityFollowsIdentifierAndFavourite) {
    PhotoAssetRecord record;
    record.localIdentifier = "a";
    const PhotoAsset before(record, 0);
    record.favorite = true;
    const PhotoAsset after(record, 0);
    EXPECT_NE(before, after);
    // The hash leaves out the favourite flag. Unequal assets may share a hash, while equal ones
    // must, and that also covers the asset without a row below.
    EXPECT_EQ(std::hash<PhotoAsset>{}(before), std::hash<PhotoAsset>{}(after));
    PhotoAsset bare;
    bare.identifier = "a";
    EXPECT_EQ(bare, before);  // no row counts as not favourite
    PhotoAsset elsewhere(before);
    // Position and thumbnail do not count, so an asset stays equal to itself after it moves in the
    // list or its picture arrives.
    elsewhere.index = 7;
    elsewhere.thumbnail = QImage(2, 2, QImage::Format_ARGB32);
    EXPECT_EQ(elsewhere, before);
}

// Writes a fixture file and moves it into the library as a photo.
std::string addPhoto(PhotoLibrary& library, test::TemporaryDirectory& folder, test::LibraryFixture fixture,
                     const std::string& name) {
    const std::string path = folder.file(name);
    EXPECT_EQ(test::writeLibraryFixture(fixture, path), "");
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = path;
    // The file leaves the scratch folder, so only the library holds the picture afterwards.
    request.shouldMoveFile = true;
    return library.createAsset(request).value();
}

// Each change is waited for before the next one is made, so the signal counts 1, 2 and 3 can each
// be tied to one cause: an added photo, a favourite and a deletion.
TEST(PhotoCollectionTest, TheAlbumFollowsTheLibraryAndIgnoresOtherChanges) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = folder.file("library");
    auto library = PhotoLibrary::open(options).value();
    auto add = [&](test::LibraryFixture fixture, const std::string& name) {
        return addPhoto(*library, folder, fixture, name);
    };
    const std::string first = add(test::LibraryFixture::StereoHeic, "a.HEIC");

    PhotoCollection album(library, PhotoFetchOptions::spatialAlbum(PhotoMediaType::image), QStringLiteral("Spatial"));
    album.refreshPhotoAssets();
    ASSERT_EQ(album.count(), 1);
    // Attached after the first refresh, so only changes made from here on are counted.
    QSignalSpy spy(&album, &PhotoCollection::photoAssetsChanged);

    add(test::LibraryFixture::Jpeg, "flat.JPG");  // not in the album
    // A signal that must not come gives nothing to wait for, so the event loop runs for a fixed
    // time before the count is read.
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 0);

    const std::string second = add(test::LibraryFixture::StereoHeic, "b.HEIC");
    // Waiting keeps the event loop running, without which the library's change would not reach the
    // album. The time limit only bounds a hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, test::kHangMs));
    ASSERT_EQ(album.count(), 2);
    EXPECT_EQ(album.photoAssets()->at(0).value().identifier.toStdString(), second);  // newest first

    ASSERT_TRUE(library->setFavorite(first, true).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, test::kHangMs));
    // The older photo is at position 1, because the one added later took position 0.
    EXPECT_TRUE(album.photoAssets()->at(1).value().isFavorite());

    ASSERT_TRUE(library->deleteAssets({second}).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 3; }, test::kHangMs));
    EXPECT_EQ(album.count(), 1);
}

// Counts the queued calls the application object runs: an album hears the
// library through one such hop per change.
class HopCounter : public QObject {
public:
    // Filters the application object's events, so it has to be created after the application and
    // sees only what is delivered during its own lifetime.
    HopCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~HopCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers a queued call as a MetaCall event to the receiving object, so each one
        // counted is a single hop.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++hops;
        // Returning false lets the event through; otherwise the counter would swallow the very
        // call the album needs.
        return false;
    }
    int hops = 0;
};

TEST(PhotoCollectionTest, AnAlbumThatGoesStopsListening) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = folder.file("library");
    auto library = PhotoLibrary::open(options).value();
    // Runs on through both cases, giving each file a new name, a0.HEIC and then a1.HEIC, and
    // serving as the count expected of a living album.
    int added = 0;
    // Returns nothing so that the ASSERT macros can be used inside it.
    auto addPhoto = [&] {
        const std::string path = folder.file("a" + std::to_string(added++) + ".HEIC");
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::StereoHeic, path), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        request.filePath = path;
        ASSERT_TRUE(library->createAsset(request).ok());
    };
    struct Case {
        const char* name;
        bool albumLives;
        bool hears;
    };
    for (const Case& c : {Case{"living album", true, true}, Case{"album gone", false, false}}) {
        SCOPED_TRACE(c.name);
        auto album = std::make_unique<PhotoCollection>(library, PhotoFetchOptions::spatialAlbum(PhotoMediaType::image));
        if (!c.albumLives)
            album.reset();
        // Lets calls already queued by making or dropping the album run out first, so the counter
        // created next does not count them.
        QTest::qWait(20);
        HopCounter counter;
        addPhoto();
        if (c.hears)
            (void)QTest::qWaitFor([&] { return counter.hops > 0; }, test::kHangMs);
        else
            QTest::qWait(100);  // a hop would have come by now
        // The first case shows that the counter does notice a listening album; without it, the
        // zero hops of the second case would prove little.
        EXPECT_EQ(counter.hops > 0, c.hears) << counter.hops << " hops";
        if (album) {
            // The album was never refreshed by hand here, so the count can only be right if the
            // change itself brought the rows in.
            EXPECT_EQ(album->count(), added);
        }
    }
}

// The same two photos, one spatial and one flat favourite, are looked at through smart albums and
// then through named ones. The named part goes on to check that an album is made only when asked
// for, is not made twice, and is not made over a list that cannot be read.
TEST(PhotoCollectionTest, AnAlbumIsBoundByFetchSmartTypeOrName) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = folder.file("library");
    auto library = PhotoLibrary::open(options).value();
    auto add = [&](test::LibraryFixture fixture, const std::string& name) {
        return addPhoto(*library, folder, fixture, name);
    };
    const std::string stereo = add(test::LibraryFixture::StereoHeic, "a.HEIC");
    const std::string flat = add(test::LibraryFixture::Jpeg, "flat.JPG");
    ASSERT_TRUE(library->setFavorite(flat, true).ok());

    // The flat picture was added last, so it comes first where both are expected. The videos case
    // has no match and must give an empty album, not an error.
    struct SmartCase {
        SmartAlbumType type;
        std::vector<std::string> identifiers;  // newest first
    };
    for (const SmartCase& c : {SmartCase{SmartAlbumType::userLibrary, {flat, stereo}},
                               SmartCase{SmartAlbumType::favorites, {flat}},
                               SmartCase{SmartAlbumType::videos, {}},
                               SmartCase{SmartAlbumType::spatial, {stereo}}}) {
        SCOPED_TRACE(int(c.type));
        PhotoCollection album(library, c.type);
        EXPECT_EQ(album.smartAlbumType(), c.type);
        EXPECT_TRUE(album.assetCollection().has_value());
        album.refreshPhotoAssets();
        std::vector<std::string> identifiers;
        for (const PhotoAsset& asset : *album.photoAssets())
            identifiers.push_back(asset.identifier.toStdString());
        EXPECT_EQ(identifiers, c.identifiers);
    }

    // A name nobody made: no album, nothing fetched, and nothing made.
    PhotoCollection missing(library, QStringLiteral("Trips"), false);
    EXPECT_FALSE(missing.assetCollection().has_value());
    missing.refreshPhotoAssets();
    EXPECT_EQ(missing.count(), 0);
    // Asks the store directly, since the collection might hide an album it had written by mistake.
    EXPECT_FALSE(PhotoAlbumStore(*library).find(QStringLiteral("Trips")).value().has_value());

    // Made when asked, once, and found again by a later collection.
    PhotoCollection made(library, QStringLiteral("Trips"), true);
    // Reports success whether or not the album was there already; the single entry counted further
    // down shows that repeated asking adds nothing.
    EXPECT_TRUE(made.createAlbumIfNotFound());
    ASSERT_TRUE(made.assetCollection().has_value());
    made.refreshPhotoAssets();
    EXPECT_EQ(made.count(), 0) << "a new album holds nothing";
    const auto stored = PhotoAlbumStore(*library).find(QStringLiteral("Trips")).value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, QStringLiteral("Trips"));
    PhotoCollection again(library, QStringLiteral("Trips"), true);
    EXPECT_TRUE(again.assetCollection().has_value());
    const auto albums = PhotoAlbumStore(*library).albums().value();
    ASSERT_EQ(albums.size(), 1u);
    // The shared id helper must give the same identifier as the record's own field, for albums
    // here and for assets below.
    EXPECT_EQ(id(albums[0]), stored->localIdentifier);
    EXPECT_FALSE(id(albums[0]).empty());
    const auto records = library->fetchAssets(PhotoFetchOptions{}).value();
    // Making albums must not touch the photos: still two rows, newest first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(id(records[0]), flat);
    EXPECT_EQ(id(records[1]), stereo);

    // A damaged list makes no album and is left as it was.
    const QString listPath = QString::fromStdString(library->folder() + "/" + PhotoAlbumStore::kFileName);
    QFile list(listPath);
    // Overwrites the store's own file in the library folder, so the next collection meets a list
    // it cannot parse.
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("{ not json");
    list.close();
    PhotoCollection damaged(library, QStringLiteral("Holidays"), true);
    EXPECT_FALSE(damaged.assetCollection().has_value());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The bytes are unchanged although the collection was told to create its album. Writing a
    // fresh list here would have wiped out the albums the damaged one may still hold.
    EXPECT_EQ(list.readAll(), QByteArray("{ not json"));
}

// The number of requests that reach the provider tells what the cache answered by itself: a count
// that stays put means a kept picture was used, one that rises means the provider was asked again.
TEST(CachedImageManagerTest, KeepsWhatItCachedUntilToldToStop) {
    // Answers at once with a picture of the asked size, counting the requests.
    class CountingProvider : public ThumbnailProvider {
    public:
        void requestImage(const PhotoAssetRecord& asset, QSize targetSize, Handler handler) override {
            // Counted per asset whatever the size, so requests for different sizes add up in one
            // number.
            ++requests[asset.localIdentifier];
            QImage image(targetSize, QImage::Format_ARGB32);
            image.fill(Qt::red);
            // Answers before returning, so the test needs no event loop and can read the results
            // straight away.
            handler(image, false);
        }
        std::map<std::string, int> requests;
    };
    auto provider = std::make_shared<CountingProvider>();
    CachedImageManager cache(provider);
    EXPECT_FALSE(cache.requestOptions().has_value()) << "made on first use";
    std::vector<PhotoAssetRecord> assets(2);
    assets[0].localIdentifier = "one";
    assets[1].localIdentifier = "two";
    cache.startCaching(assets, QSize(40, 30));
    cache.startCaching(assets, QSize(40, 30));  // already on their way: not asked again
    EXPECT_EQ(provider->requests, (std::map<std::string, int>{{"one", 1}, {"two", 1}}));
    EXPECT_EQ(cache.cachedAssetIdentifiers(), (std::map<std::string, bool>{{"one", true}, {"two", true}}));
    EXPECT_TRUE(cache.requestOptions().has_value());

    struct Case {
        const char* name;
        QSize size;
        int requestsOfOne;  // after the request
    };
    // The counts build on each other: caching asked once, the kept 40 by 30 size adds nothing and
    // stays at 1, and 80 by 60 was not kept and makes 2.
    for (const Case& c : {Case{"kept size", QSize(40, 30), 1}, Case{"another size", QSize(80, 60), 2}}) {
        SCOPED_TRACE(c.name);
        QImage answer;
        cache.requestImage(assets[0], c.size, [&](const QImage& image, bool) { answer = image; });
        // The provider draws exactly the size asked for, so the size of the answer shows that a
        // request for a larger picture was not met with the smaller kept one.
        EXPECT_EQ(answer.size(), c.size);
        EXPECT_EQ(provider->requests["one"], c.requestsOfOne);
    }
    cache.stopCaching({assets[0]});
    EXPECT_EQ(cache.cachedAssetIdentifiers(), (std::map<std::string, bool>{{"two", true}}));
    cache.requestImage(assets[0], QSize(40, 30), [](const QImage&, bool) {});
    // With its picture dropped, the same 40 by 30 request that was free before goes to the
    // provider again and raises the count from 2 to 3.
    EXPECT_EQ(provider->requests["one"], 3);
    // Without arguments everything is dropped, so the second asset, asked for once until now,
    // needs a second request.
    cache.stopCaching();
    EXPECT_TRUE(cache.cachedAssetIdentifiers().empty());
    cache.requestImage(assets[1], QSize(40, 30), [](const QImage&, bool) {});
    EXPECT_EQ(provider->requests["two"], 2);
}

}  // namespace
}  // namespace lumo
