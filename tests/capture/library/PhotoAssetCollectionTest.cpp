#include "library/PhotoAssetCollection.h"
#include "library/PhotoCollection.h"
#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace lumo {
namespace {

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
    EXPECT_EQ(collection.cachedCount(), 1u);
    EXPECT_EQ(collection.at(3).value().identifier, "asset3");
    EXPECT_EQ(collection.cachedCount(), 1u);
    for (int position : {-1, 5, 1000}) {
        SCOPED_TRACE(position);
        auto outside = collection.at(position);
        ASSERT_FALSE(outside.ok());
        EXPECT_EQ(outside.error().kind, ErrorKind::InvalidInput);
    }
    EXPECT_EQ(collection.indexAfter(4).value(), 5);
    EXPECT_FALSE(collection.indexAfter(5).ok());
    EXPECT_FALSE(collection.indexBefore(0).ok());
    EXPECT_EQ(collection.index(1, 3).value(), 4);
    EXPECT_FALSE(collection.index(1, 5).ok());
    EXPECT_EQ(collection.index(1, 3, 2).value(), std::nullopt);
    EXPECT_EQ(collection.index(1, 1, 2).value(), 2);
    EXPECT_EQ(collection.distance(1, 4), 3);
    EXPECT_EQ(collection.slice(1, 3).value().size(), 2u);
    EXPECT_FALSE(collection.slice(3, 6).ok());
    EXPECT_FALSE(collection.slice(3, 2).ok());
    int walked = 0;
    for (const PhotoAsset& asset : collection)
        EXPECT_EQ(asset.index, walked++);
    EXPECT_EQ(walked, 5);
    EXPECT_EQ(collection.cachedCount(), 5u);
}

TEST(PhotoAssetCollectionTest, TheOwnWalkEndsForGoodWhileLoopsStartAfresh) {
    PhotoAssetCollection collection(rows(2));
    EXPECT_EQ(collection.next()->identifier, "asset0");
    EXPECT_EQ(collection.next()->identifier, "asset1");
    EXPECT_FALSE(collection.next());
    EXPECT_FALSE(collection.next());
    auto loop = collection.begin();
    EXPECT_EQ((*loop).identifier, "asset0");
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
    EXPECT_EQ(std::hash<PhotoAsset>{}(before), std::hash<PhotoAsset>{}(after));
    PhotoAsset bare;
    bare.identifier = "a";
    EXPECT_EQ(bare, before);  // no row counts as not favourite
    PhotoAsset elsewhere(before);
    elsewhere.index = 7;
    elsewhere.thumbnail = QImage(2, 2, QImage::Format_ARGB32);
    EXPECT_EQ(elsewhere, before);
}

TEST(PhotoCollectionTest, TheAlbumFollowsTheLibraryAndIgnoresOtherChanges) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = folder.file("library");
    auto library = PhotoLibrary::open(options).value();
    auto add = [&](test::LibraryFixture fixture, const std::string& name) {
        const std::string path = folder.file(name);
        EXPECT_EQ(test::writeLibraryFixture(fixture, path), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        request.filePath = path;
        request.shouldMoveFile = true;
        return library->createAsset(request).value();
    };
    const std::string first = add(test::LibraryFixture::StereoHeic, "a.HEIC");

    PhotoCollection album(library, PhotoFetchOptions::spatialAlbum(PhotoMediaType::image), QStringLiteral("Spatial"));
    album.refreshPhotoAssets();
    ASSERT_EQ(album.count(), 1);
    QSignalSpy spy(&album, &PhotoCollection::photoAssetsChanged);

    add(test::LibraryFixture::Jpeg, "flat.JPG");  // not in the album
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 0);

    const std::string second = add(test::LibraryFixture::StereoHeic, "b.HEIC");
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
    ASSERT_EQ(album.count(), 2);
    EXPECT_EQ(album.photoAssets()->at(0).value().identifier.toStdString(), second);  // newest first

    ASSERT_TRUE(library->setFavorite(first, true).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }));
    EXPECT_TRUE(album.photoAssets()->at(1).value().isFavorite());

    ASSERT_TRUE(library->deleteAssets({second}).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 3; }));
    EXPECT_EQ(album.count(), 1);
}

TEST(PhotoCollectionTest, AnAlbumThatGoesStopsListening) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = folder.file("library");
    auto library = PhotoLibrary::open(options).value();
    {
        PhotoCollection album(library, PhotoFetchOptions::spatialAlbum(PhotoMediaType::image));
    }
    const std::string path = folder.file("a.HEIC");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::StereoHeic, path), "");
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = path;
    ASSERT_TRUE(library->createAsset(request).ok());
    QTest::qWait(50);  // the queued hop finds no album and does nothing
}

}  // namespace
}  // namespace lumo
