/*
 * Exercises PhotoLibrary on real folders with a real index: saving, fetching, deleting, reopening
 * and failing on purpose. The usual path is that a TemporaryDirectory holds both the capture and
 * the library, a fixture is written there, createAsset takes it in, and the rows from fetchAssets
 * are compared with bytes read before the save. That reading has to come first, since a moved
 * capture is no longer at its source afterwards. Failures come from FileMover::Faults, a read-only
 * opening, a broken index, a library held elsewhere or bind mounts; the rows, the folders and the
 * capture are then checked for traces. The tests build their own folders, and the opening hook,
 * set through a static call, is cleared again by the test that sets it.
 */
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "support/LibraryHeldElsewhere.h"
#include "support/LibraryMediaFixtures.h"
#include "support/ScopedBindMount.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace lumo {
namespace {

using test::LibraryFixture;
using test::ScopedBindMount;
using test::TemporaryDirectory;
namespace fs = std::filesystem;

// Files under a folder, the index's own files left out.
std::vector<fs::path> filesUnder(const fs::path& folder) {
    // Walks the whole tree and keeps regular files only, so empty subfolders still give an empty
    // list. The index stays out because the callers pass the media or the staging folder, not the
    // library's root. The iterator throws when the folder does not exist, so the library must have
    // made it first.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

// Sets only the index folder, so the media folder keeps its default, the one inside the library. A
// failed opening is recorded without ending the test, since a fatal ASSERT cannot be used in a
// function that returns a value; the caller then gets a null pointer.
std::shared_ptr<PhotoLibrary> openLibrary(const fs::path& folder, FileMover::Faults faults = {}, bool readOnly = false) {
    PhotoLibrary::Options options;
    options.folder = folder.string();
    options.faults = faults;
    options.readOnly = readOnly;
    auto library = PhotoLibrary::open(options);
    EXPECT_TRUE(library.ok()) << (library.ok() ? "" : library.error().description);
    return library.ok() ? library.value() : nullptr;
}

// The path is optional so that a test can build a request with neither a file nor bytes, which
// createAsset has to refuse.
AssetCreationRequest fileRequest(AssetResourceType type, std::optional<std::string> path, bool move) {
    AssetCreationRequest request;
    request.resourceType = type;
    request.filePath = std::move(path);
    request.shouldMoveFile = move;
    return request;
}

// Carries neither a path nor a file name, so a save from it has no name to keep. The type is fixed
// to photo.
AssetCreationRequest dataRequest(std::vector<uint8_t> bytes) {
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.data = std::move(bytes);
    return request;
}

// A count that fails gives -1, which no real count can be, so a check for 0 rows cannot pass on an
// index that did not answer.
int64_t rowCount(PhotoLibrary& library) {
    auto count = library.countAssets({});
    return count.ok() ? count.value() : -1;
}

// One combination of fixture, moved or copied, and dated or undated. The table below crosses them
// all.
struct SaveCase {
    LibraryFixture fixture;
    bool move;
    bool dated;
};

// Builds the test's suffix from all three parameters, such as the fixture's name followed by
// "MovedDated". GoogleTest wants these suffixes unique, and the suite has one case for each
// combination.
std::string caseName(const testing::TestParamInfo<SaveCase>& info) {
    return std::string(test::fixtureName(info.param.fixture)) + (info.param.move ? "Moved" : "Copied") +
           (info.param.dated ? "Dated" : "Undated");
}

class PhotoLibrarySaveTest : public testing::TestWithParam<SaveCase> {};

// The extension says only movie or photo: the Jpeg fixture is saved as capture.HEIC too. Size,
// duration and the spatial flag therefore have to come from the content, while the name is kept as
// it was given, even where it does not fit the content.
TEST_P(PhotoLibrarySaveTest, AddsTheRowAndTheFileAsTheContentSays) {
    const SaveCase& c = GetParam();
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    ASSERT_TRUE(library);
    const bool movie = c.fixture == LibraryFixture::TwoViewMovie || c.fixture == LibraryFixture::FlatMovie;
    const std::string source = folder.file(movie ? "capture.MOV" : "capture.HEIC");
    ASSERT_EQ(test::writeLibraryFixture(c.fixture, source), "");
    // Read before the save, because a moved source cannot be read afterwards.
    const std::string bytes = test::readFileBytes(source);

    AssetCreationRequest request;
    request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
    request.filePath = source;
    request.shouldMoveFile = c.move;
    if (c.dated) {
        // The odd 123 milliseconds would be lost if the date were stored in whole seconds.
        request.creationDateMs = 1700000000123;
        request.location = GeoLocation{48.8584, 2.2945, 35.0};
    }
    // Taken just before the save, so that an undated asset can be compared with the time at which
    // it was added.
    const auto before = std::chrono::system_clock::now();
    auto created = library->createAsset(request);
    ASSERT_TRUE(created.ok()) << created.error().description;

    auto rows = library->fetchAssets({});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value().size(), 1u);
    const PhotoAssetRecord& row = rows.value().front();
    EXPECT_EQ(row.localIdentifier, created.value());
    EXPECT_EQ(row.mediaType, movie ? PhotoMediaType::video : PhotoMediaType::image);
    // Only the two stereo fixtures may carry the flag. The check compares the whole subtype value,
    // so a flat picture or movie must have no bit set at all.
    const bool spatial = c.fixture == LibraryFixture::StereoHeic || c.fixture == LibraryFixture::TwoViewMovie;
    EXPECT_EQ(row.mediaSubtypes, spatial ? kPhotoMediaSubtypeSpatial : 0u);
    EXPECT_EQ(row.pixelWidth, test::fixtureWidth(c.fixture));
    EXPECT_EQ(row.pixelHeight, test::fixtureHeight(c.fixture));
    // Compares two truths at once: a movie must have a positive duration and a photo must not.
    EXPECT_EQ(row.durationMs > 0, movie);
    if (c.dated) {
        EXPECT_EQ(row.creationDateMs, 1700000000123);
        ASSERT_TRUE(row.location);
        EXPECT_EQ(*row.location, (GeoLocation{48.8584, 2.2945, 35.0}));
    } else {
        const int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
        // Five seconds leave room for a slow save. Millisecond times of today are near 1.7e12, far
        // below 2^53, so the conversion to double loses nothing.
        EXPECT_NEAR(double(row.creationDateMs), double(nowMs), 5000.0);
        EXPECT_FALSE(row.location);
    }
    EXPECT_EQ(row.byteSize, int64_t(bytes.size()));
    EXPECT_EQ(row.originalFilename, fs::path(source).filename().string());
    EXPECT_EQ(test::readFileBytes(row.path), bytes);
    EXPECT_EQ(fs::path(row.path).filename().string(), fs::path(source).filename().string()) << "its own name";
    // A moved capture must be gone from its source, a copied one must still be there.
    EXPECT_EQ(fs::exists(source), !c.move);
    // Nothing is left in the staging folder.
    EXPECT_TRUE(fs::is_empty(folder.path() / "library" / PhotoLibrary::kStagingFolderName));
}

// Four fixtures, moved or copied, dated or undated: 4 x 2 x 2 = 16 cases.
std::vector<SaveCase> allSaveCases() {
    std::vector<SaveCase> cases;
    for (auto fixture : {LibraryFixture::StereoHeic, LibraryFixture::TwoViewMovie, LibraryFixture::Jpeg,
                         LibraryFixture::FlatMovie})
        for (bool move : {true, false})
            for (bool dated : {true, false})
                cases.push_back({fixture, move, dated});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, PhotoLibrarySaveTest, testing::ValuesIn(allSaveCases()), caseName);

// A failure leaves no row, no file in the library, and the capture where it was.
void expectNothingHalfInserted(PhotoLibrary& library, const fs::path& libraryFolder, const std::string& source,
                               const std::string& bytes) {
    // Fits only a library into which nothing was saved before, since it asks for zero rows and
    // empty folders rather than for no change. The bytes must have been read before the save that
    // failed. Comparing them also catches a capture that is still there but cut short.
    EXPECT_EQ(rowCount(library), 0);
    EXPECT_TRUE(filesUnder(libraryFolder / PhotoLibrary::kMediaFolderName).empty());
    EXPECT_TRUE(filesUnder(libraryFolder / PhotoLibrary::kStagingFolderName).empty());
    EXPECT_EQ(test::readFileBytes(source), bytes);
}

// Source and library lie in the same temporary folder, where a rename could do the move. The
// forced fault is what sends the save down the copying road, so no second filesystem is needed.
TEST(PhotoLibraryTest, AMoveAcrossFilesystemsCopiesThenRemovesTheSource) {
    TemporaryDirectory folder;
    FileMover::Faults faults;
    faults.forceCrossDevice = true;
    auto library = openLibrary(folder.path() / "library", faults);
    const std::string source = folder.file("capture.HEIC");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, source), "");
    const std::string bytes = test::readFileBytes(source);
    AssetCreationRequest request = fileRequest(AssetResourceType::photo, source, true);
    auto created = library->createAsset(request);
    ASSERT_TRUE(created.ok()) << created.error().description;
    // The bytes in the library are compared below as well: a missing source alone would not tell a
    // finished move from a lost capture.
    EXPECT_FALSE(fs::exists(source));
    auto rows = library->fetchAssets({});
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(test::readFileBytes(rows.value()[0].path), bytes);
}

// Runs once with a disk full from the start and once with one that fills after part of the capture
// was written, so that a partly written copy has to be cleaned up too. A move was asked for, so
// the source may only go once its copy is complete.
TEST(PhotoLibraryTest, AFullDiskKeepsTheCaptureAndInsertsNothing) {
    // Across filesystems the bytes are copied: the disk fills on the way.
    for (int failAfter : {0, 1000}) {
        SCOPED_TRACE(failAfter);
        TemporaryDirectory folder;
        FileMover::Faults faults;
        faults.forceCrossDevice = true;
        faults.writeErrno = ENOSPC;
        faults.failAfterBytes = failAfter;
        auto library = openLibrary(folder.path() / "library", faults);
        const std::string source = folder.file("capture.MOV");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::TwoViewMovie, source), "");
        const std::string bytes = test::readFileBytes(source);
        auto created = library->createAsset(fileRequest(AssetResourceType::video, source, true));
        ASSERT_FALSE(created.ok());
        // ENOSPC must arrive as a kind of its own, not as a general input or output error.
        EXPECT_EQ(created.error().kind, ErrorKind::NoSpace);
        expectNothingHalfInserted(*library, folder.path() / "library", source, bytes);
    }
}

TEST(PhotoLibraryTest, AReadOnlyIndexPutsTheMovedFileBack) {
    TemporaryDirectory folder;
    // The returned pointer is a temporary, so this first library is let go at the end of the line,
    // before the read-only opening. Without this opening there would be no index for the second
    // one to read.
    openLibrary(folder.path() / "library");  // creates the index
    auto library = openLibrary(folder.path() / "library", {}, true);
    ASSERT_TRUE(library);
    const std::string source = folder.file("capture.HEIC");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, source), "");
    const std::string bytes = test::readFileBytes(source);
    auto created = library->createAsset(fileRequest(AssetResourceType::photo, source, true));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().kind, ErrorKind::Io);
    // The kind is the general Io, so the code is what tells a read-only index from other failures.
    EXPECT_EQ(created.error().code, EROFS);
    // The request asked for a move, so the source holding its bytes shows that a save failing at
    // the index leaves the capture in its old place and not in the library.
    expectNothingHalfInserted(*library, folder.path() / "library", source, bytes);
}

TEST(PhotoLibraryTest, ACorruptIndexRefusesToOpen) {
    TemporaryDirectory folder;
    // The folder is made by hand because the broken index has to be in place before the library is
    // opened for the first time.
    fs::create_directories(folder.path() / "library");
    // A SQLite database begins with a fixed header. 4096 bytes of 'x' do not have it, so SQLite
    // cannot take the file for a database, and the opening must not replace it by a new, empty
    // index.
    std::ofstream(folder.path() / "library" / PhotoLibrary::kIndexFileName) << std::string(4096, 'x');
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "library").string();
    // Opened directly, since openLibrary would record the expected failure as a failure of the
    // test.
    auto library = PhotoLibrary::open(options);
    ASSERT_FALSE(library.ok());
    EXPECT_EQ(library.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(library.error().domain, "SQLite");
}

TEST(PhotoLibraryTest, WhatIsNeitherPhotoNorMovieIsRefused) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    // Both names lie about the content: text called .HEIC and a JPEG called .MOV. A check that
    // trusted the extension would let them through.
    const std::string text = folder.file("notes.HEIC");
    std::ofstream(text) << "not a picture";
    const std::string photo = folder.file("photo.MOV");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, photo), "");
    struct Case {
        const char* name;
        AssetCreationRequest request;
    };
    // The cases that name a file ask for a move, so a refusal that came too late would take the
    // file away. The JPEG serves two cases: "no resource type" tests what it says only if "photo
    // as video" left the file in place, otherwise it would fail as a missing file.
    const Case cases[] = {
        {"text as photo", fileRequest(AssetResourceType::photo, text, true)},
        {"photo as video", fileRequest(AssetResourceType::video, photo, true)},
        {"nothing", fileRequest(AssetResourceType::photo, std::nullopt, true)},
        {"no resource type", fileRequest(AssetResourceType::Unset, photo, true)},
        {"missing file", fileRequest(AssetResourceType::photo, folder.file("gone.JPG"), true)},
        {"text as data", dataRequest({'h', 'i'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto created = library->createAsset(c.request);
        ASSERT_FALSE(created.ok());
        // Each refusal must also say something, not just fail.
        EXPECT_NE(created.error().description, "");
    }
    // Checked once after the loop, so that what any of the six refusals left behind shows up here.
    EXPECT_EQ(rowCount(*library), 0);
    EXPECT_TRUE(fs::exists(text));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(filesUnder(folder.path() / "library" / PhotoLibrary::kMediaFolderName).empty());
    EXPECT_TRUE(filesUnder(folder.path() / "library" / PhotoLibrary::kStagingFolderName).empty());
}

TEST(PhotoLibraryTest, NamesAndTextsReachTheIndexAsDataOnly) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    // The quote and the bracket would end a text literal and start a second statement if the name
    // were pasted into SQL. It is also a valid file name, so it has to come back unchanged.
    const std::string hostile = folder.file("x'); DROP TABLE assets; --.JPG");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, hostile), "");
    auto created = library->createAsset(fileRequest(AssetResourceType::photo, hostile, false));
    ASSERT_TRUE(created.ok()) << created.error().description;
    auto rows = library->fetchAssets({});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(rows.value()[0].originalFilename, "x'); DROP TABLE assets; --.JPG");
    // The file must lie directly in the media folder: nothing in its name may lead elsewhere.
    EXPECT_EQ(fs::path(rows.value()[0].path).parent_path(), folder.path() / "library" / PhotoLibrary::kMediaFolderName);

    PhotoFetchOptions byIdentifier;
    // A list that mixes an unknown identifier with a real one gives just the real row. With one
    // row in the library this alone would not show the text being run as SQL, since OR 1=1 would
    // match that same row; the second query, without the real identifier, settles it.
    byIdentifier.localIdentifiers = std::vector<std::string>{"' OR 1=1 --", created.value()};
    EXPECT_EQ(library->fetchAssets(byIdentifier).value().size(), 1u);
    byIdentifier.localIdentifiers = std::vector<std::string>{"' OR 1=1 --"};
    EXPECT_TRUE(library->fetchAssets(byIdentifier).value().empty());
}

TEST(PhotoLibraryTest, PhotosFromDataAreStagedInspectedAndKept) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    const std::string source = folder.file("pair.heic");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, source), "");
    const std::string bytes = test::readFileBytes(source);
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    // The bytes are given without a file name, which is why the original name is expected to be
    // empty below, although they were read from pair.heic.
    request.data = std::vector<uint8_t>(bytes.begin(), bytes.end());
    auto created = library->createAsset(request);
    ASSERT_TRUE(created.ok()) << created.error().description;
    // Fetching through the spatial album shows that the bytes were inspected: the request says
    // only that they are a photo, so the stereo flag can come only from the content.
    auto rows = library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::image));
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(test::readFileBytes(rows.value()[0].path), bytes);
    EXPECT_EQ(rows.value()[0].originalFilename, "");
}

TEST(PhotoLibraryTest, FetchesFilterAndOrderNewestFirst) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    struct Item {
        LibraryFixture fixture;
        int64_t dateMs;
    };
    // The dates are out of order on purpose, so that the order of adding cannot pass for the order
    // by date. Items 2 and 5 share the date 3000 to show how a tie is settled, and the flat movie,
    // item 4, is the newest of all, so a fetch that forgets a filter returns it first.
    const Item items[] = {{LibraryFixture::StereoHeic, 1000}, {LibraryFixture::Jpeg, 4000},
                          {LibraryFixture::StereoHeic, 3000}, {LibraryFixture::TwoViewMovie, 2000},
                          {LibraryFixture::FlatMovie, 5000},  {LibraryFixture::StereoHeic, 3000}};
    std::vector<std::string> identifiers;
    for (size_t i = 0; i < std::size(items); ++i) {
        const bool movie = items[i].fixture == LibraryFixture::TwoViewMovie || items[i].fixture == LibraryFixture::FlatMovie;
        // The names have no extension, so the content and the requested type have to be enough to
        // take the files in.
        const std::string path = folder.file("item" + std::to_string(i));
        ASSERT_EQ(test::writeLibraryFixture(items[i].fixture, path), "");
        AssetCreationRequest request = fileRequest(movie ? AssetResourceType::video : AssetResourceType::photo, path, true);
        request.creationDateMs = items[i].dateMs;
        identifiers.push_back(library->createAsset(request).value());
    }
    // Reduces rows to their identifiers in the order fetched, so that one comparison checks both
    // what was found and how it was sorted.
    auto ids = [](const std::vector<PhotoAssetRecord>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows)
            result.push_back(row.localIdentifier);
        return result;
    };
    // Equal dates: the later addition first.
    EXPECT_EQ(ids(library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::image)).value()),
              (std::vector<std::string>{identifiers[5], identifiers[2], identifiers[0]}));
    // The flat movie is newer (5000 against 2000) but must not appear, since it is not spatial.
    EXPECT_EQ(ids(library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::video)).value()),
              (std::vector<std::string>{identifiers[3]}));
    // The newest asset is the movie at 5000 and the newest image is item 1 at 4000. The media type
    // has to be applied before the limit: cutting to one row first would leave the movie, and the
    // filter would then return nothing.
    PhotoFetchOptions newestImage;
    newestImage.mediaType = PhotoMediaType::image;
    newestImage.fetchLimit = 1;
    EXPECT_EQ(ids(library->fetchAssets(newestImage).value()), (std::vector<std::string>{identifiers[1]}));
    EXPECT_EQ(library->countAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::image)).value(), 3);
    // With no other filter all six are fetched, and item 0 with the date 1000 has to come first.
    PhotoFetchOptions oldest;
    oldest.order = PhotoFetchOptions::Order::OldestFirst;
    EXPECT_EQ(ids(library->fetchAssets(oldest).value()).front(), identifiers[0]);
    // A list that is set but empty asks for no asset at all and must return nothing. Leaving the
    // list unset, as elsewhere, means no filter on identifiers. Treating the two alike would turn
    // a request for nothing into one for the whole library.
    PhotoFetchOptions none;
    none.localIdentifiers = std::vector<std::string>{};
    EXPECT_TRUE(library->fetchAssets(none).value().empty());
}

TEST(PhotoLibraryTest, DeletingRemovesExactlyTheNamedAssetsAndTellsObservers) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    std::mutex mutex;
    std::vector<PhotoLibraryChange> changes;
    // The observer writes to locals by reference, so it takes the mutex whichever thread calls it.
    // It is removed again before the end of the test.
    const uint64_t token = library->addChangeObserver([&](const PhotoLibraryChange& change) {
        std::lock_guard lock(mutex);
        changes.push_back(change);
    });
    std::vector<std::string> identifiers;
    for (int i = 0; i < 5; ++i) {
        const std::string path = folder.file("photo" + std::to_string(i) + ".JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, path), "");
        identifiers.push_back(library->createAsset(fileRequest(AssetResourceType::photo, path, true)).value());
    }
    // Kept from before the deletion, because the paths of the deleted assets can no longer be
    // fetched afterwards and their files have to be checked.
    const auto rowsBefore = library->fetchAssets({}).value();
    // An unknown identifier between two real ones must neither stop the deletion nor appear in the
    // answer, which lists what was really deleted in the order asked for.
    auto deleted = library->deleteAssets({identifiers[1], "unknown", identifiers[3]});
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(deleted.value(), (std::vector<std::string>{identifiers[1], identifiers[3]}));
    const auto rowsAfter = library->fetchAssets({}).value();
    ASSERT_EQ(rowsAfter.size(), 3u);
    for (const auto& row : rowsBefore) {
        const bool removed = row.localIdentifier == identifiers[1] || row.localIdentifier == identifiers[3];
        // Row and file go together: the two deleted assets must have lost their files, and the
        // three others must still have theirs.
        EXPECT_EQ(fs::exists(row.path), !removed) << row.localIdentifier;
    }
    // Deleting nothing is no error. It is no news either, which the count of changes below
    // confirms.
    EXPECT_TRUE(library->deleteAssets({"unknown"}).value().empty());

    ASSERT_TRUE(library->setFavorite(identifiers[0], true).ok());
    ASSERT_TRUE(library->setFavorite(identifiers[0], true).ok());  // no change, no news
    library->removeChangeObserver(token);
    ASSERT_TRUE(library->setFavorite(identifiers[0], false).ok());  // nobody listening

    std::lock_guard lock(mutex);
    // Five saves, one deletion and one change of favourite make 7. The deletion that found
    // nothing, the favourite set a second time and the change after the observer was removed add
    // none. The list is read without waiting, so news has to be delivered by then. The two
    // deletions arrive as one change, not two.
    ASSERT_EQ(changes.size(), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(changes[size_t(i)].inserted, (std::vector<std::string>{identifiers[size_t(i)]}));
    EXPECT_EQ(changes[5].deleted, (std::vector<std::string>{identifiers[1], identifiers[3]}));
    EXPECT_EQ(changes[6].changed, (std::vector<std::string>{identifiers[0]}));
}

// Four threads save ten photos each, and the same forty identifiers must turn up in the threads'
// results and in the news to the observer, with as many rows in the index.
TEST(PhotoLibraryTest, SavesFromManyThreadsAllArrive) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    const std::string seed = folder.file("seed.JPG");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, seed), "");
    const std::string bytes = test::readFileBytes(seed);
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::mutex mutex;
    std::vector<std::string> heard;
    // Saves run on four threads, so this may be called from several of them. The mutex protects
    // the shared list.
    library->addChangeObserver([&](const PhotoLibraryChange& change) {
        std::lock_guard lock(mutex);
        heard.insert(heard.end(), change.inserted.begin(), change.inserted.end());
    });
    std::vector<std::thread> threads;
    // Sized before the threads start, one list for each. A thread appends only to its own list and
    // the outer vector never grows, so no lock is needed here.
    std::vector<std::vector<std::string>> made(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. All else is
        // captured by reference, which holds because the threads are joined before those locals go
        // away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and turn are both in the name, such as t2-7.JPG, so no two threads write
                // the same source file.
                const std::string path = folder.file("t" + std::to_string(t) + "-" + std::to_string(i) + ".JPG");
                std::ofstream(path, std::ios::binary) << bytes;
                // Even turns move and odd turns copy, so both roads run against each other, five
                // times each in a thread.
                auto created = library->createAsset(fileRequest(AssetResourceType::photo, path, i % 2 == 0));
                // A failed save is only left out of the list here. It shows after the join, when
                // fewer than 40 identifiers are found.
                if (created.ok())
                    made[size_t(t)].push_back(created.value());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<std::string> all;
    for (const auto& list : made)
        all.insert(all.end(), list.begin(), list.end());
    ASSERT_EQ(all.size(), size_t(kThreads * kEach));
    std::sort(all.begin(), all.end());
    // std::unique finds only neighbours that are equal, hence the sorting first. If it returns the
    // end, there was no duplicate and the list is unchanged, so it can still be compared with what
    // the observer heard.
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(rowCount(*library), kThreads * kEach);
    std::lock_guard lock(mutex);
    // The observer heard the saves in whatever order the threads finished, so both lists are
    // compared sorted.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, all);
    const auto rows = library->fetchAssets({}).value();
    // Each row must point to a complete file, whichever thread saved it and whether it was moved
    // or copied.
    for (const auto& row : rows)
        EXPECT_EQ(test::readFileBytes(row.path), bytes);
}

TEST(PhotoLibraryTest, TheIndexSurvivesReopening) {
    TemporaryDirectory folder;
    std::string identifier;
    {
        // The inner scope lets go of the first library before the second opening, so the rows
        // checked below have to come from the disk and not from the first object's memory.
        auto library = openLibrary(folder.path() / "library");
        const std::string path = folder.file("pair.HEIC");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, path), "");
        AssetCreationRequest request = fileRequest(AssetResourceType::photo, path, true);
        // Not the usual value, so that its return after reopening shows the flag was stored and
        // not merely set to a default.
        request.notLocal = true;
        identifier = library->createAsset(request).value();
    }
    auto library = openLibrary(folder.path() / "library");
    auto rows = library->fetchAssets({});
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(rows.value()[0].localIdentifier, identifier);
    EXPECT_TRUE(rows.value()[0].notLocal);
    EXPECT_TRUE(rows.value()[0].isSpatial());
}

// A copy of the application that finds the library held by another process
// (it looks again every two seconds) is refused before it looks at the
// media folder, so that a disk spinning up or a share that stopped
// answering never holds it: the opening's look at the media folder (where
// a test may hold it, as such a disk does) is never reached, and nothing is
// made there. The holder gone, the next opening looks.
TEST(PhotoLibraryTest, ACopyThatFindsTheLibraryHeldElsewhereNeverLooksAtTheMediaFolder) {
    TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "library").string();
    options.mediaFolder = (folder.path() / "Pictures" / "Lumo Stereo Shooter").string();
    // Only the index folder is made, since the holder needs it. The media folder is left missing
    // on purpose: if the refused opening touched it by creating it, that would show.
    fs::create_directories(options.folder);
    std::atomic<int> looks{0};
    // The hook counts how often an opening reaches its look at the media folder. The counter is
    // atomic, so it also holds if the look is made on another thread.
    PhotoLibrary::setOpeningHook([&looks] { ++looks; });
    {
        // Holds the library until the end of this scope. The opening after the scope has to
        // succeed without any other step.
        test::LibraryHeldElsewhere held(options.folder);
        ASSERT_TRUE(held.holding());
        auto opened = PhotoLibrary::open(options);
        ASSERT_FALSE(opened.ok()) << "opened a library held elsewhere";
        // EBUSY tells a library in use from one that cannot be opened for another reason.
        EXPECT_EQ(opened.error().code, EBUSY) << opened.error().description;
        EXPECT_EQ(looks.load(), 0) << "the media folder was looked at before the lock";
        EXPECT_FALSE(fs::exists(options.mediaFolder)) << "the media folder was made";
    }
    auto opened = PhotoLibrary::open(options);
    // Cleared before the next ASSERT, which would leave the test on failure: the hook refers to a
    // local counter, and a later opening would otherwise call it after that counter is gone.
    PhotoLibrary::setOpeningHook({});
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    // Exactly one look: the refused opening added none and the successful one looks once.
    EXPECT_EQ(looks.load(), 1);
    EXPECT_TRUE(fs::is_directory(options.mediaFolder));
}

// One save and the name its file must get. The name can come from the request, from the source
// file or, when neither gives a usable one, from the creation time.
struct NameCase {
    const char* name;
    LibraryFixture fixture;
    std::string sourceName;               // "" for bytes
    std::optional<std::string> fileName;  // the request's
    std::string expected;                 // "" when made from the creation time
};

TEST(PhotoLibraryMediaFolder, FilesKeepTheirOwnNamesMadeUniqueOnCollision) {
    TemporaryDirectory folder;
    const fs::path media = folder.path() / "Pictures" / "Lumo Stereo Shooter";
    fs::create_directories(media);
    // A file of the user's takes the name that the second Holiday_SBS.JPG would get first. It is
    // there before the library opens, so that save has to go on to -2.
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, (media / "Holiday_SBS-1.JPG").string()), "");
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "data").string();
    options.mediaFolder = media.string();
    auto library = PhotoLibrary::open(options);
    ASSERT_TRUE(library.ok()) << library.error().description;
    // The order counts, because the cases share one library. The first 20240102030405.MOV keeps
    // its name, the second becomes -1 and the third -2, whichever movie fixture they hold.
    // Holiday_SBS.JPG is free the first time; the second time it and the user's -1 are both taken,
    // so -2 is expected. A hidden name and one that leads into another folder are not used at all:
    // those files are named by their time.
    const NameCase cases[] = {
        {"capture", LibraryFixture::TwoViewMovie, "20240102030405.MOV", std::nullopt, "20240102030405.MOV"},
        {"capture in the same second", LibraryFixture::TwoViewMovie, "20240102030405.MOV", std::nullopt,
         "20240102030405-1.MOV"},
        {"and again", LibraryFixture::FlatMovie, "20240102030405.MOV", std::nullopt, "20240102030405-2.MOV"},
        {"conversion", LibraryFixture::Jpeg, "Holiday_SBS.JPG", std::nullopt, "Holiday_SBS.JPG"},
        {"conversion, the numbered name taken by a user's file", LibraryFixture::Jpeg, "Holiday_SBS.JPG",
         std::nullopt, "Holiday_SBS-2.JPG"},
        {"named by the request", LibraryFixture::StereoHeic, "tmp-1234.heic", "20240102030406.HEIC",
         "20240102030406.HEIC"},
        {"bytes with a name", LibraryFixture::StereoHeic, "", "20240102030407.HEIC", "20240102030407.HEIC"},
        {"bytes without a name", LibraryFixture::StereoHeic, "", std::nullopt, ""},
        {"no extension", LibraryFixture::Jpeg, "item0", std::nullopt, "item0.JPG"},
        {"hidden", LibraryFixture::Jpeg, ".secret.JPG", std::nullopt, ""},
        {"a folder in the name", LibraryFixture::Jpeg, "plain.JPG", "../escape.JPG", ""},
    };
    std::set<std::string> names;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool movie = c.fixture == LibraryFixture::TwoViewMovie || c.fixture == LibraryFixture::FlatMovie;
        // Written anew for each case in a folder of its own, so the same source name can be used
        // again and does not clash with the library's folders.
        const std::string source = (folder.path() / "in" / (c.sourceName.empty() ? "bytes" : c.sourceName)).string();
        fs::create_directories(folder.path() / "in");
        ASSERT_EQ(test::writeLibraryFixture(c.fixture, source), "");
        const std::string bytes = test::readFileBytes(source);
        AssetCreationRequest request;
        request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
        // When this is unset, the source file's own name has to serve, if there is one.
        request.fileName = c.fileName;
        if (c.sourceName.empty())
            request.data = std::vector<uint8_t>(bytes.begin(), bytes.end());
        else
            request.filePath = source;
        request.shouldMoveFile = true;
        // 1704164645000 is 2024-01-02 03:04:05 UTC. All cases share it, so files named by their
        // time compete for the same name and need numbers. The check below looks at the form of
        // the name only, so it does not depend on the time zone used to write it.
        request.creationDateMs = 1704164645000;
        auto created = library.value()->createAsset(request);
        ASSERT_TRUE(created.ok()) << created.error().description;
        // Fetched by identifier, since the library also holds the assets of the earlier cases.
        PhotoFetchOptions one;
        one.localIdentifiers = std::vector<std::string>{created.value()};
        const auto rows = library.value()->fetchAssets(one).value();
        ASSERT_EQ(rows.size(), 1u);
        const fs::path file(rows[0].path);
        // For the request named ../escape.JPG this is the check that matters: the file must not
        // land one folder higher.
        EXPECT_EQ(file.parent_path(), media);
        if (!c.expected.empty()) {
            EXPECT_EQ(file.filename().string(), c.expected);
        } else {
            // The time, and a number when another file of that second came first.
            const std::string stem = file.stem().string();
            // With 14 characters there must be digits only, so the search finds nothing. A longer
            // stem such as 20240102030405-3 must have its first other character at index 14, right
            // after the time, and the next check wants that to be a hyphen.
            EXPECT_EQ(stem.find_first_not_of("0123456789"), stem.size() == 14 ? std::string::npos : 14u) << stem;
            EXPECT_TRUE(stem.size() == 14 || stem[14] == '-') << stem << " is not named by its time";
        }
        EXPECT_EQ(test::readFileBytes(file.string()), bytes);
        // The insertion reports false for a name already in the set, so this fails if two saves
        // ended up in one file.
        EXPECT_TRUE(names.insert(file.filename().string()).second) << "two assets share " << file;
    }
    EXPECT_TRUE(fs::exists(media / "Holiday_SBS-1.JPG")) << "the user's file is not replaced";
}

TEST(PhotoLibraryMediaFolder, OpeningFollowsWhatTheUserDidInTheFolder) {
    TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "data").string();
    options.mediaFolder = (folder.path() / "Pictures").string();
    const fs::path media(options.mediaFolder);
    std::vector<std::string> identifiers;
    {
        // The first library is let go at the end of this scope, so the changes that follow happen
        // while it is closed and only the next opening can notice them.
        auto library = PhotoLibrary::open(options);
        ASSERT_TRUE(library.ok());
        for (const char* name : {"20240102030405.JPG", "20240102030406.JPG"}) {
            const std::string path = folder.file(name);
            ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, path), "");
            identifiers.push_back(library.value()->createAsset(fileRequest(AssetResourceType::photo, path, true)).value());
        }
    }
    // The user's changes: one saved photo removed, a stereo picture put into a subfolder, and a
    // text file that must not be indexed.
    fs::remove(media / "20240102030406.JPG");
    fs::create_directories(media / "Trip");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, (media / "Trip" / "pair.HEIC").string()), "");
    std::ofstream(media / "notes.txt") << "not a picture";
    // A download of the first photo cut by a kill, and files of the user's
    // that only end the same way, one of them beside a photo of the library.
    std::ofstream(PhotoLibrary::downloadPath((media / "20240102030405.JPG").string())) << "the first half";
    // Looks like a download of the library's first photo but does not have the name that
    // downloadPath gives. The half-finished file above must go and this one must stay, so an
    // opening may clear only that exact path and not whatever ends in .download.
    std::ofstream(media / "20240102030405.JPG.download") << "the user's, beside ours";
    std::ofstream(media / "holiday.JPG.download") << "the user's";

    auto library = PhotoLibrary::open(options);
    ASSERT_TRUE(library.ok());
    auto rows = library.value()->fetchAssets({}).value();
    // Keyed by the path relative to the media folder, so that a picture in a subfolder appears as
    // Trip/pair.HEIC.
    std::map<std::string, PhotoAssetRecord> byName;
    for (const auto& row : rows)
        byName[fs::path(row.path).lexically_relative(media).string()] = row;
    // The untouched photo and the new one in Trip. The row of the removed photo must be gone, and
    // neither the text nor the .download files may have become rows.
    ASSERT_EQ(byName.size(), 2u);
    ASSERT_TRUE(byName.count("20240102030405.JPG"));
    // The same identifier as before shows that the row was kept, not dropped and added again for
    // the same file.
    EXPECT_EQ(byName["20240102030405.JPG"].localIdentifier, identifiers[0]);
    ASSERT_TRUE(byName.count("Trip/pair.HEIC")) << "a photo put into the folder is indexed";
    EXPECT_TRUE(byName["Trip/pair.HEIC"].isSpatial());
    EXPECT_TRUE(fs::exists(media / "notes.txt")) << "what is not a picture is left alone";
    EXPECT_FALSE(fs::exists(PhotoLibrary::downloadPath((media / "20240102030405.JPG").string())))
        << "the cut download is gone";
    EXPECT_EQ(test::readFileBytes((media / "20240102030405.JPG.download").string()), "the user's, beside ours")
        << "a file the library did not make stays, whatever its name";
    EXPECT_TRUE(fs::exists(media / "holiday.JPG.download")) << "a file beside no photo of the library stays";
}

// What a killed save left in the staging folder goes at opening; a file of
// anyone else's there, and a link, stay as they are.
TEST(PhotoLibraryMediaFolder, OpeningEmptiesTheStagingFolderOfItsOwnFilesOnly) {
    TemporaryDirectory folder;
    const fs::path staging = folder.path() / "library" / PhotoLibrary::kStagingFolderName;
    // Opened only so that the library makes its staging folder, then let go at once, so that the
    // files below are added while it is closed.
    openLibrary(folder.path() / "library");
    ASSERT_TRUE(fs::is_directory(staging));
    // Of the names below, this one and the link's have 16 hexadecimal digits between incoming- and
    // .tmp. incoming-notours.tmp shares both ends but not the digits, so a match on the ends alone
    // would delete a file of the user's.
    std::ofstream(staging / "incoming-0123456789abcdef.tmp") << "half a copy";
    std::ofstream(staging / "holiday.JPG") << "the user's";
    std::ofstream(staging / "incoming-notours.tmp") << "the user's too";
    std::ofstream(folder.path() / "elsewhere.JPG") << "outside";
    // The link's name fits the library's own pattern in full, so it can stay only because it is a
    // link. Its target lies outside the library and is checked too.
    fs::create_symlink(folder.path() / "elsewhere.JPG", staging / "incoming-fedcba9876543210.tmp");

    ASSERT_TRUE(openLibrary(folder.path() / "library"));
    EXPECT_FALSE(fs::exists(staging / "incoming-0123456789abcdef.tmp")) << "the cut copy is gone";
    EXPECT_EQ(test::readFileBytes((staging / "holiday.JPG").string()), "the user's");
    EXPECT_TRUE(fs::exists(staging / "incoming-notours.tmp"));
    // Asks about the link itself; a plain existence check would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(staging / "incoming-fedcba9876543210.tmp"));
    EXPECT_EQ(test::readFileBytes(folder.file("elsewhere.JPG")), "outside");
}

// A media folder on another mount of the index's filesystem (a bind mount):
// a rename into it fails across the mount, so every save goes in by a copy;
// a read-only one refuses the save in its own words and keeps the capture. A
// file of the user's under the staging folder's name stays as it is, and
// the saves stage elsewhere.
TEST(PhotoLibraryMediaFolder, OnABindMountEverySaveGoesInAndAReadOnlyOneSaysItIsReadOnly) {
    // How the capture reaches the library: as a file to move, as a file to copy, or as bytes
    // without a file.
    enum class Road { Move, Copy, Bytes };
    struct Case {
        const char* name;
        Road road;
        bool readOnly;
        bool stagingNameTaken = false;
    };
    // The two cases at the end put a plain file where the staging folder would go, so the library
    // has to stage under another name, for a copied file as well as for bytes.
    const Case cases[] = {
        {"moved", Road::Move, false},  {"copied", Road::Copy, false},  {"bytes", Road::Bytes, false},
        {"moved, read-only", Road::Move, true}, {"bytes, read-only", Road::Bytes, true},
        {"copied, a file named as the staging folder", Road::Copy, false, true},
        {"bytes, a file named as the staging folder", Road::Bytes, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const fs::path real = folder.path() / "disk-pictures";
        const fs::path media = folder.path() / "Pictures";
        // The user's file: under the staging folder's name, or inside it.
        const fs::path usersFile = c.stagingNameTaken ? real / PhotoLibrary::kMediaStagingFolderName
                                                      : real / PhotoLibrary::kMediaStagingFolderName / "holiday.JPG";
        // If the name is taken, this makes only the folder behind the mount, and the user's file
        // gets the staging name itself. Otherwise it makes a folder of that name with holiday.JPG
        // inside. Both are written before mounting, since a read-only mount would not let them in.
        fs::create_directories(usersFile.parent_path());
        std::ofstream(usersFile) << "the user's";
        ScopedBindMount mount(real, media, c.readOnly);
        // Skipping returns from the test, so the remaining cases are not tried either. They need
        // the same permission.
        if (!mount.mounted(c.readOnly))
            GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";

        PhotoLibrary::Options options;
        // The index lies outside the mount, so a file staged beside it would have to cross the
        // mount to reach the media folder.
        options.folder = (folder.path() / "data").string();
        options.mediaFolder = media.string();
        auto library = PhotoLibrary::open(options);
        ASSERT_TRUE(library.ok()) << library.error().description;
        const std::string source = folder.file("20240102030405.JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
        const std::string bytes = test::readFileBytes(source);
        AssetCreationRequest request = c.road == Road::Bytes
                                           ? dataRequest(std::vector<uint8_t>(bytes.begin(), bytes.end()))
                                           : fileRequest(AssetResourceType::photo, source, c.road == Road::Move);
        auto created = library.value()->createAsset(request);

        // Checked before the two outcomes part, because the user's file must stay whether the save
        // succeeds or is refused.
        EXPECT_EQ(test::readFileBytes(usersFile.string()), "the user's") << "a file of the user's stays";
        if (c.readOnly) {
            ASSERT_FALSE(created.ok());
            EXPECT_EQ(created.error().code, EROFS);
            // The message has to name the media folder. The code alone would be the same EROFS as
            // for a read-only index.
            EXPECT_NE(created.error().description.find("the media folder " + media.string() + " is read-only"),
                      std::string::npos)
                << created.error().description;
            EXPECT_EQ(rowCount(*library.value()), 0);
            EXPECT_EQ(test::readFileBytes(source), bytes) << "the capture stays where it was";
            // The checks below are for saves that went in; a refused one has no row to look at.
            continue;
        }
        ASSERT_TRUE(created.ok()) << created.error().description;
        const auto rows = library.value()->fetchAssets({}).value();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(fs::path(rows[0].path).parent_path(), media);
        EXPECT_EQ(test::readFileBytes(rows[0].path), bytes);
        EXPECT_EQ(fs::exists(source), c.road != Road::Move) << "a moved capture is in one place";
        // Walks the folder behind the mount. Apart from the user's file and the marker of the
        // library's staging folder, the only regular file allowed is the saved photo itself, so a
        // forgotten partial copy fails here wherever it lies.
        for (const auto& entry : fs::recursive_directory_iterator(real)) {
            if (entry.is_regular_file() && entry.path() != usersFile &&
                entry.path().filename() != PhotoLibrary::kMediaStagingMarkerName)
                EXPECT_EQ(entry.path(), real / fs::path(rows[0].path).filename()) << "nothing half-copied is left";
        }
    }
}

// Saves into a media folder on another mount stage in a folder inside it
// that the library made: never through a link (to a folder outside, where
// the rename into place would fail across filesystems), never in a folder
// of the user's (a read-only one refused every save), and when no name is
// left the save says so. A second opening stages in the same folder.
TEST(PhotoLibraryMediaFolder, SavesStageOnlyInAFolderTheLibraryMade) {
    // The plain name and those ending in -lumo-1 to -lumo-100, 101 in all. The case with a link
    // under every name relies on this number: with a larger range the library would find a free
    // name and the save would succeed.
    constexpr int kNames = 101;  // the staging folder's name and its 100 others
    struct Case {
        const char* name;
        bool usersFolderFirst;  // a read-only folder of the user's under the first name
        int links;              // links to a folder outside under the names after it
        const char* stagedIn;   // the library's staging folder; none when the saves fail
    };
    const Case cases[] = {
        {"a link under every name", false, kNames, ""},
        {"the user's read-only folder under the first name", true, 0, ".staging-lumo-1"},
        {"the user's read-only folder, then links under all names but the last", true, kNames - 2,
         ".staging-lumo-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const fs::path real = folder.path() / "disk-pictures";
        const fs::path media = folder.path() / "Pictures";
        const fs::path outside = folder.path() / "outside";
        const fs::path usersFolder = folder.path() / "users-staging";
        fs::create_directories(real);
        fs::create_directories(outside);
        fs::create_directories(usersFolder);
        std::ofstream(usersFolder / "holiday.JPG") << "the user's";
        const std::string base = PhotoLibrary::kMediaStagingFolderName;
        // Without the user's folder the links start at 0, the plain name, and run to 100, so no
        // name is free. With it they start at 1: 99 links cover -lumo-1 to -lumo-99 and leave
        // -lumo-100 as the only way out. With no links, -lumo-1 is the first free name.
        for (int i = c.usersFolderFirst ? 1 : 0; i < (c.usersFolderFirst ? 1 : 0) + c.links; ++i)
            fs::create_directory_symlink(outside, real / (i == 0 ? base : base + "-lumo-" + std::to_string(i)));
        ScopedBindMount mount(real, media);
        if (!mount.mounted())
            GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
        // Declared after the outer mount, so it is destroyed first: the inner mount lies inside
        // the outer one and has to go before it.
        std::optional<ScopedBindMount> usersStaging;
        if (c.usersFolderFirst) {
            usersStaging.emplace(usersFolder, media / base, true);
            // Fatal rather than skipped: the outer mount worked, so mounts are allowed here, and
            // without this one the case would not test a read-only folder.
            ASSERT_TRUE(usersStaging->mounted(true));
        }

        PhotoLibrary::Options options;
        options.folder = (folder.path() / "data").string();
        options.mediaFolder = media.string();
        const bool saves = *c.stagedIn != '\0';
        // The second round opens the same index and the same media folder again. The first round's
        // library is gone by then, so the staging folder has to be found on the disk.
        for (const bool secondOpening : {false, true}) {
            SCOPED_TRACE(secondOpening ? "opened again" : "first opening");
            auto library = PhotoLibrary::open(options);
            ASSERT_TRUE(library.ok()) << library.error().description;
            const std::string source = folder.file(secondOpening ? "20240102030406.JPG" : "20240102030405.JPG");
            ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
            const std::string bytes = test::readFileBytes(source);
            // The file goes first and the bytes second. The bytes were read before, so the second
            // save does not need the source that the first one moved away.
            for (const bool asBytes : {false, true}) {
                auto created = library.value()->createAsset(
                    asBytes ? dataRequest(std::vector<uint8_t>(bytes.begin(), bytes.end()))
                            : fileRequest(AssetResourceType::photo, source, true));
                if (saves) {
                    EXPECT_TRUE(created.ok()) << created.error().description;
                } else {
                    ASSERT_FALSE(created.ok());
                    EXPECT_NE(created.error().description.find("no staging folder can be made in the media folder " +
                                                               media.string()),
                              std::string::npos)
                        << created.error().description;
                }
            }
            // Each opening saves twice, once from the file and once from the bytes: 2 rows after
            // the first and 4 after the second, since the index keeps the earlier ones. Where no
            // folder can be made the count stays 0.
            EXPECT_EQ(rowCount(*library.value()), saves ? (secondOpening ? 4 : 2) : 0);
            EXPECT_EQ(fs::exists(source), !saves) << "a capture is in one place";
        }
        // Every link points here, so a single file staged through one of them and left behind
        // would show.
        EXPECT_TRUE(fs::is_empty(outside)) << "nothing went through a link";
        std::vector<fs::path> usersFiles;
        // Lists folders as well as files, so that even an empty folder made inside the user's one
        // would be noticed.
        for (const auto& entry : fs::recursive_directory_iterator(usersFolder))
            usersFiles.push_back(entry.path());
        EXPECT_EQ(usersFiles, std::vector<fs::path>{usersFolder / "holiday.JPG"}) << "the user's folder is left alone";
        // Links are left out before the marker is looked for, because the look would follow them
        // to the folder outside.
        std::set<std::string> stagingFolders;
        for (const auto& entry : fs::directory_iterator(real))
            if (!entry.is_symlink() && fs::exists(entry.path() / PhotoLibrary::kMediaStagingMarkerName))
                stagingFolders.insert(entry.path().filename().string());
        // Compared as a whole set after both openings: a second staging folder made at the second
        // opening would fail just like a wrong name.
        EXPECT_EQ(stagingFolders, saves ? std::set<std::string>{c.stagedIn} : std::set<std::string>{})
            << "one folder of the library's, used at every opening";
    }
}

TEST(PhotoLibraryTest, AuthorisationComesFromTheInstalledProvider) {
    TemporaryDirectory folder;
    auto library = openLibrary(folder.path() / "library");
    // Before a provider is set, the library answers authorized.
    EXPECT_EQ(library->authorizationStatus(PhotoAccessLevel::addOnly), PhotoAuthorizationStatus::authorized);
    auto fixed = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::limited);
    // The test keeps its own pointer to the provider, so the status can be changed after the
    // library was given it.
    library->setAuthorization(fixed);
    EXPECT_EQ(library->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::limited);
    std::optional<PhotoAuthorizationStatus> answered;
    fixed->setStatus(PhotoAuthorizationStatus::denied);
    // The answer is read on the next line without waiting, so the provider has to call back before
    // this returns. If it did not, the optional would still be empty and would not equal denied.
    // Denied also differs from the earlier limited, so an old status would be noticed.
    library->requestAuthorization(PhotoAccessLevel::addOnly, [&](PhotoAuthorizationStatus status) { answered = status; });
    EXPECT_EQ(answered, PhotoAuthorizationStatus::denied);
}

}  // namespace
}  // namespace lumo
