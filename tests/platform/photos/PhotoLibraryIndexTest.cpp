// The index file as it may be found: hostile or damaged indexes are refused
// and left alone with the media; a full disk and read-only media still open;
// stored paths never lead outside the library, in a copied library or an
// index written by someone else; an index from before relative paths keeps
// working.

#include "photos/PhotoLibrary.h"
#include "photos/SqliteDatabase.h"
#include "support/LibraryMediaFixtures.h"
#include "support/ScopedTmpfs.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

using test::LibraryFixture;
using test::TemporaryDirectory;
namespace fs = std::filesystem;

// Tests open the same two folders several times in different modes, so every open gets its own
// fresh options. Read-only has to be asked for; a call that leaves the last argument out opens for
// writing.
PhotoLibrary::Options optionsFor(const fs::path& library, const fs::path& media = {}, bool readOnly = false) {
    PhotoLibrary::Options options;
    options.folder = library.string();
    options.mediaFolder = media.string();
    options.readOnly = readOnly;
    return options;
}

// With `move` false the source stays after a save, which the tests need when they compare the
// stored file with it afterwards. With `move` true a successful save takes the source away, so a
// failed one has to show that it is still there. The request sets no origin; the one test that
// needs an origin, and a video, fills in its own request.
AssetCreationRequest photoRequest(const std::string& path, bool move) {
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = path;
    request.shouldMoveFile = move;
    return request;
}

// Runs statements straight through SQLite, past the library and its checks, which is how the tests
// put an index into a state the library would not write itself. The file is made if missing, but
// its folder must exist. The ASSERT macros return only from this helper, so a caller carries on
// after a failure here, though the test is still marked failed.
void sql(const fs::path& index, const std::string& statements) {
    auto database = SqliteDatabase::open(index.string(), SqliteDatabase::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(database.ok()) << database.error().description;
    auto status = database.value()->exec(statements);
    ASSERT_TRUE(status.ok()) << status.error().description;
}

// One way an index path can be occupied by something else. `make` gets a path where nothing exists
// yet and puts the thing there; `outside` is an empty folder beside the library for cases that
// point out of it. `kind` is the error that opening must then report.
struct HostileIndex {
    const char* name;
    std::function<void(const fs::path& index, const fs::path& outside)> make;
    ErrorKind kind;
};

TEST(PhotoLibraryIndex, AnIndexThatIsNotOursIsRefusedAndLeftWithTheMedia) {
    // The cases fail at different depths. SQLite takes a zero-byte file for a valid empty
    // database, so that one has to be told apart from an index that is merely absent and may be
    // created. A file of 4096 'x' has no SQLite header. The link, the folder and the pipe are not
    // regular files at all.
    const HostileIndex cases[] = {
        {"empty file", [](const fs::path& index, const fs::path&) { std::ofstream{index}; }, ErrorKind::InvalidInput},
        {"not a database",
         [](const fs::path& index, const fs::path&) { std::ofstream(index) << std::string(4096, 'x'); },
         ErrorKind::InvalidInput},
        {"our version, other tables",
         [](const fs::path& index, const fs::path&) {
             // The library does open an index with user_version 2 when its tables fit, as
             // AnIndexOfTheVersionBeforeKeepsEveryRow shows. The number alone is therefore not
             // enough: this `assets` table has only `id` and `name`, and the refusal has to come
             // from looking at the columns.
             sql(index, "CREATE TABLE assets(id INTEGER, name TEXT); PRAGMA user_version = 2;");
         },
         ErrorKind::InvalidInput},
        {"another program's database",
         [](const fs::path& index, const fs::path&) { sql(index, "CREATE TABLE notes(text TEXT);"); },
         ErrorKind::InvalidInput},
        {"a newer index", [](const fs::path& index, const fs::path&) { sql(index, "PRAGMA user_version = 99;"); },
         ErrorKind::InvalidInput},
        {"a link to nowhere",
         [](const fs::path& index, const fs::path& outside) { fs::create_symlink(outside / "made.sqlite", index); },
         ErrorKind::InvalidInput},
        {"a folder", [](const fs::path& index, const fs::path&) { fs::create_directory(index); },
         ErrorKind::InvalidInput},
        {"a pipe", [](const fs::path& index, const fs::path&) { ::mkfifo(index.c_str(), 0644); },
         ErrorKind::InvalidInput},
    };
    // Each case gets a new temporary directory, so nothing a previous case made, such as a link or
    // a pipe, is in the way of the next.
    for (const HostileIndex& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const fs::path library = folder.path() / "data";
        const fs::path media = folder.path() / "Pictures";
        const fs::path outside = folder.path() / "outside";
        fs::create_directories(library);
        fs::create_directories(media);
        fs::create_directories(outside);
        const fs::path photo = media / "20240102030405.JPG";
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, photo.string()), "");
        const std::string photoBytes = test::readFileBytes(photo.string());
        const fs::path index = library / PhotoLibrary::kIndexFileName;
        c.make(index, outside);
        // symlink_status looks at the entry itself and does not follow a link. Only a regular file
        // is read for the later comparison: a folder has no bytes to read, the link leads to
        // nothing, and opening a pipe for reading would block for want of a writer.
        const bool regular = fs::is_regular_file(fs::symlink_status(index));
        const std::string indexBytes = regular ? test::readFileBytes(index.string()) : std::string();

        auto opened = PhotoLibrary::open(optionsFor(library, media));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, c.kind) << opened.error().description;
        // The message has to name the index file, so that a user can tell which file to look at or
        // move away.
        EXPECT_NE(opened.error().description.find(index.string()), std::string::npos) << opened.error().description;
        EXPECT_EQ(test::readFileBytes(photo.string()), photoBytes) << "the media stay";
        if (regular)
            EXPECT_EQ(test::readFileBytes(index.string()), indexBytes) << "the index is left as it was";
        // Opening a dangling link with permission to create would make the target, here
        // outside/made.sqlite. An empty folder proves that the link was not followed that way.
        EXPECT_TRUE(fs::is_empty(outside)) << "nothing is made where a link points";
    }
}

// Fills the filesystem holding `folder` to its last byte.
void fill(const fs::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // The flush after each block hands the data to the filesystem at once, so a full disk shows up
    // as a stream error instead of staying hidden in the buffer. That error makes the next write
    // fail and ends the loop.
    while (filler.write(block.data(), std::streamsize(block.size())))
        filler.flush();
    filler.close();
    // A refused 4096-byte block can still leave room for something smaller, so one-byte files
    // follow until one cannot be written. The error state of `filler` outlives close(), so after a
    // full disk the bound is i < 64: at most tail0 to tail63. Each result is checked after
    // close(), since the single byte sits in the buffer until then.
    for (int i = 0; filler.good() || i < 64; ++i) {  // the last few bytes
        std::ofstream tail(folder / ("tail" + std::to_string(i)), std::ios::binary);
        tail << 'f';
        tail.close();
        if (!tail.good())
            break;
    }
}

TEST(PhotoLibraryIndex, OnAFullDiskTheLibraryOpensAndASaveSaysThereIsNoSpace) {
    TemporaryDirectory folder;
    // Declared after `folder`, so it is destroyed first, while the directory that holds its mount
    // point still exists. The photos to be saved lie in `folder` but outside `disk`, so they can
    // still be written once the small disk is full.
    test::ScopedTmpfs disk(folder.path() / "disk", "2m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const fs::path library = folder.path() / "disk" / "data";
    const fs::path media = folder.path() / "disk" / "Pictures";
    const std::string first = folder.file("first.JPG");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, first), "");
    {
        // Nothing has made the data and Pictures folders yet, so this first open has to. The inner
        // scope ends this library before the disk is filled, and the open below starts from what
        // is on the disk.
        auto opened = PhotoLibrary::open(optionsFor(library, media));
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        ASSERT_TRUE(opened.value()->createAsset(photoRequest(first, false)).ok());
    }
    fill(folder.path() / "disk");

    auto opened = PhotoLibrary::open(optionsFor(library, media));
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    // Reading must work without a single free byte: the row is found and its file still matches
    // the source, which was copied and not moved.
    auto rows = opened.value()->fetchAssets({});
    ASSERT_TRUE(rows.ok()) << rows.error().description;
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(test::readFileBytes(rows.value()[0].path), test::readFileBytes(first));

    const std::string second = folder.file("second.JPG");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, second), "");
    const std::string bytes = test::readFileBytes(second);
    // The source is on another filesystem than the library, so a move cannot be a plain rename;
    // the bytes must be copied first and the source removed only after that has succeeded. Here
    // the copy has no room, so the source must survive with the same bytes.
    auto saved = opened.value()->createAsset(photoRequest(second, true));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, ErrorKind::NoSpace) << saved.error().description;
    EXPECT_EQ(test::readFileBytes(second), bytes) << "the capture stays where it was";
    // Still the one row from before the disk was filled: the failed save must leave no row behind.
    EXPECT_EQ(opened.value()->countAssets({}).value(), 1);
}

TEST(PhotoLibraryIndex, ALibraryOnReadOnlyMediaOpensReadOnly) {
    TemporaryDirectory folder;
    test::ScopedTmpfs disk(folder.path() / "disk", "8m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const fs::path library = folder.path() / "disk" / "data";
    const fs::path media = folder.path() / "disk" / "Pictures";
    const std::string photo = folder.file("photo.HEIC");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, photo), "");
    {
        // The library is filled while the disk is writable and closed at the end of this scope.
        // Linux refuses to remount a filesystem read-only while a file on it is open for writing,
        // so a library still open could make the remount below fail.
        auto opened = PhotoLibrary::open(optionsFor(library, media));
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        ASSERT_TRUE(opened.value()->createAsset(photoRequest(photo, false)).ok());
    }
    ASSERT_TRUE(disk.remountReadOnly());

    auto opened = PhotoLibrary::open(optionsFor(library, media, true));
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    // Goes through the spatial album filter instead of fetching everything, so the row only turns
    // up if the stereo photo was recorded as spatial when it was saved and the filter can run on a
    // disk that takes no writes.
    auto rows = opened.value()->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::image));
    ASSERT_TRUE(rows.ok()) << rows.error().description;
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(test::readFileBytes(rows.value()[0].path), test::readFileBytes(photo));
    auto saved = opened.value()->createAsset(photoRequest(photo, false));
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(fs::exists(photo));
}

// Where a stored path leads once the library is elsewhere, or the index was
// written by someone else: a delete removes the library's own file or nothing.
struct StoredPathCase {
    // `stored` returns the text to put into the row's path, and may also prepare the disk for it.
    // It runs after the library has been copied and before the copy is opened, so whatever it
    // makes is already there when the library starts.
    const char* name;
    std::function<std::string(const fs::path& media, const fs::path& outside)> stored;  // "" keeps the row's own
};

TEST(PhotoLibraryIndex, DeletingNeverRemovesAFileOutsideTheLibrary) {
    const StoredPathCase cases[] = {
        {"own path in a copied library", [](const fs::path&, const fs::path&) { return std::string(); }},
        {"climbing out", [](const fs::path&, const fs::path&) { return std::string("../outside/victim.JPG"); }},
        {"absolute", [](const fs::path&, const fs::path& outside) { return (outside / "victim.JPG").string(); }},
        {"through a link",
         [](const fs::path& media, const fs::path& outside) {
             // The text "shortcut/victim.JPG" is relative and has no "..", so it looks as if it
             // stays inside the media folder. Only resolving the link shows that it ends at
             // outside/victim.JPG; a check of the text alone would let it through.
             fs::create_directory_symlink(outside, media / "shortcut");
             return std::string("shortcut/victim.JPG");
         }},
    };
    for (const StoredPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const fs::path original = folder.path() / "original";
        const fs::path outside = folder.path() / "outside";
        fs::create_directories(outside);
        const std::string victim = (outside / "victim.JPG").string();
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, victim), "");
        const std::string photo = folder.file("20240102030405.JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, photo), "");
        std::string identifier;
        {
            // The original library is closed at the end of this scope, so that the copy is taken
            // of files nobody is writing.
            auto opened = PhotoLibrary::open(optionsFor(original / "data", original / "Pictures"));
            ASSERT_TRUE(opened.ok()) << opened.error().description;
            identifier = opened.value()->createAsset(photoRequest(photo, false)).value();
        }
        // The whole library, index and media, copied elsewhere.
        const fs::path copy = folder.path() / "copy";
        fs::copy(original, copy, fs::copy_options::recursive);
        // The copy should not start with the original's lock file. Removing a file that is not
        // there is no error for fs::remove, so this line does not depend on one having been left.
        fs::remove(copy / "data" / "Library.lock");
        const std::string stored = c.stored(copy / "Pictures", outside);
        auto opened = PhotoLibrary::open(optionsFor(copy / "data", copy / "Pictures"));
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        // Written behind the open library's back, as a hostile index would have it.
        if (!stored.empty())
            sql(copy / "data" / PhotoLibrary::kIndexFileName,
                "UPDATE assets SET path = '" + stored + "' WHERE local_identifier = '" + identifier + "'");
        // The row was changed after the library had been opened, so a check made only while
        // opening would miss it. The path has to be judged at the moment of deletion.
        auto deleted = opened.value()->deleteAssets({identifier});
        ASSERT_TRUE(deleted.ok());
        // The asset counts as deleted in every case, also when its path is not one the library may
        // touch: the row goes and the foreign file stays. A bad path therefore does not leave an
        // entry that can never be removed.
        EXPECT_EQ(deleted.value(), std::vector<std::string>{identifier});
        EXPECT_TRUE(fs::exists(victim)) << "a file outside the library was removed";
        // Both libraries hold a file of this name. If the copied index still led to where the
        // photo was first saved, the delete would hit the original; for the unchanged row it must
        // remove the file under copy/Pictures instead.
        EXPECT_TRUE(fs::exists(original / "Pictures" / "20240102030405.JPG")) << "the original library was touched";
        if (stored.empty())
            EXPECT_FALSE(fs::exists(copy / "Pictures" / "20240102030405.JPG")) << "the copy's own file stays";
    }
}

// The asset table of the library's first version.
constexpr const char* kFirstAssetColumns =
    "row_id INTEGER PRIMARY KEY, local_identifier TEXT NOT NULL UNIQUE,"
    " media_type INTEGER NOT NULL, media_subtypes INTEGER NOT NULL DEFAULT 0, creation_date_ms INTEGER NOT NULL,"
    " latitude REAL, longitude REAL, altitude REAL, favorite INTEGER NOT NULL DEFAULT 0,"
    " pixel_width INTEGER NOT NULL DEFAULT 0, pixel_height INTEGER NOT NULL DEFAULT 0,"
    " duration_ms INTEGER NOT NULL DEFAULT 0, original_filename TEXT NOT NULL DEFAULT '',"
    " byte_size INTEGER NOT NULL DEFAULT 0, path TEXT NOT NULL, not_local INTEGER NOT NULL DEFAULT 0";

// An index as the library's first version wrote it: absolute paths into
// "Media/<2 hex>/" of wherever the library was then. The rows' files are
// `kept` and `removed`.
struct OlderLibrary {
    std::string kept;
    std::string removed;
};
// Returns where the two files really are, while the rows name folders the library is no longer in.
// Only the end of each path still fits:
// "/elsewhere/Media/4F/4F0C2A8E-7777-4888-8999-AAAABBBBCCCC.JPG" has to be found as the file of
// that name in "4F" under this library's own media folder. The two rows have different prefixes,
// so no single old location can explain both.
OlderLibrary makeOlderLibrary(const fs::path& library) {
    const fs::path older = library / PhotoLibrary::kMediaFolderName / "4F";
    fs::create_directories(older);
    OlderLibrary made{(older / "4F0C2A8E-1111-4222-8333-444455556666.JPG").string(),
                      (older / "4F0C2A8E-7777-4888-8999-AAAABBBBCCCC.JPG").string()};
    EXPECT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, made.kept), "");
    EXPECT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, made.removed), "");
    // Fills the columns that have no default, plus the original filename; the rest take their
    // defaults. Both rows share the name IMG_0001.JPG, which is not what the files are called on
    // disk, so only the path can lead to them.
    const auto row = [](const std::string& identifier, const std::string& path) {
        return "INSERT INTO assets(local_identifier, media_type, creation_date_ms, original_filename, path) VALUES('" +
               identifier + "', 1, 1000, 'IMG_0001.JPG', '" + path + "');";
    };
    sql(library / PhotoLibrary::kIndexFileName,
        std::string("CREATE TABLE assets(") + kFirstAssetColumns + ");" +
            row("kept", "/home/someone/.local/share/old/Media/4F/4F0C2A8E-1111-4222-8333-444455556666.JPG") +
            row("removed", "/elsewhere/Media/4F/4F0C2A8E-7777-4888-8999-AAAABBBBCCCC.JPG") +
            "PRAGMA user_version = 1;");
    return made;
}

TEST(PhotoLibraryIndex, AnOlderIndexKeepsItsFilesWhereTheyAre) {
    TemporaryDirectory folder;
    const fs::path library = folder.path() / "data";
    const auto [kept, removed] = makeOlderLibrary(library);

    // Read-only, as it is; then opened for writing, which moves it on.
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writing");
        auto opened = PhotoLibrary::open(optionsFor(library, folder.path() / "Pictures", readOnly));
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        auto rows = opened.value()->fetchAssets({});
        ASSERT_TRUE(rows.ok()) << rows.error().description;
        ASSERT_EQ(rows.value().size(), 2u);
        // Matches each record by its identifier, so the test does not depend on the order in which
        // the rows come back.
        for (const auto& record : rows.value())
            EXPECT_EQ(record.path, record.localIdentifier == "kept" ? kept : removed);
    }
    // A third open, now of an index already moved on. Deleting must reach the file under this
    // library's folder although the row was first written with a path starting at /elsewhere, and
    // must leave the other row's file alone.
    auto opened = PhotoLibrary::open(optionsFor(library, folder.path() / "Pictures"));
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.value()->deleteAssets({"removed"}).value(), std::vector<std::string>{"removed"});
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::exists(kept));
}

// An index as the version before wrote it (relative paths and rows being
// placed, nothing of where an asset came from): every row, its flags and
// its file are kept, read-only as it is and when it is moved on.
TEST(PhotoLibraryIndex, AnIndexOfTheVersionBeforeKeepsEveryRow) {
    TemporaryDirectory folder;
    const fs::path library = folder.path() / "data";
    const fs::path media = folder.path() / "Pictures";
    fs::create_directories(library);
    fs::create_directories(media);
    const std::string photo = (media / "20240102030405.JPG").string();
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, photo), "");
    // The row has root 0 and a bare file name, which the check below expects to resolve to that
    // name in the media folder. The column's default is 1, so the row has to state its root. Only
    // `favorite` is set among the flags, to show that a flag survives.
    sql(library / PhotoLibrary::kIndexFileName,
        std::string("CREATE TABLE assets(") + kFirstAssetColumns +
            ", root INTEGER NOT NULL DEFAULT 1, placing INTEGER NOT NULL DEFAULT 0, staged TEXT NOT NULL DEFAULT '',"
            " source TEXT NOT NULL DEFAULT '', source_identity TEXT NOT NULL DEFAULT '');"
            "INSERT INTO assets(local_identifier, media_type, creation_date_ms, favorite, path, root)"
            " VALUES('favourite', 1, 1000, 1, '20240102030405.JPG', 0);"
            "PRAGMA user_version = 2;");

    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writing");
        auto opened = PhotoLibrary::open(optionsFor(library, media, readOnly));
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        const auto rows = opened.value()->fetchAssets({}).value();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].localIdentifier, "favourite");
        EXPECT_TRUE(rows[0].favorite);
        EXPECT_EQ(rows[0].path, photo);
        // This index records no origins, and the read-only pass cannot add any. The lookup must
        // answer with an empty optional and not with an error, as value() is taken directly.
        EXPECT_FALSE(opened.value()->assetMadeFrom("frames:anything").value());
    }
    auto opened = PhotoLibrary::open(optionsFor(library, media));
    ASSERT_TRUE(opened.ok());
    // What the new version records works on the index moved on.
    const std::string movie = folder.file("20240102030406.MOV");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::TwoViewMovie, movie), "");
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::video;
    request.filePath = movie;
    request.shouldMoveFile = true;
    // An origin is what the older index could not hold. Saving one and finding the new asset by it
    // shows that the index was really extended, not just accepted as it was.
    request.origin = "frames:0123";
    const auto created = opened.value()->createAsset(request);
    ASSERT_TRUE(created.ok()) << created.error().description;
    EXPECT_EQ(opened.value()->assetMadeFrom("frames:0123").value(), std::optional<std::string>(created.value()));
    ASSERT_EQ(opened.value()->deleteAssets({"favourite"}).value(), std::vector<std::string>{"favourite"});
    EXPECT_FALSE(fs::exists(photo));
    // One old row and one new one, less the deleted favourite, leaves the movie.
    EXPECT_EQ(opened.value()->countAssets({}).value(), 1);
}

// Bringing an older index up to date needs room on its disk: without it the
// library does not open, says why, and changes nothing; with room made it
// opens and moves on.
TEST(PhotoLibraryIndex, AnOlderIndexOnAFullDiskIsRefusedWithItsReasonAndLosesNothing) {
    TemporaryDirectory folder;
    test::ScopedTmpfs disk(folder.path() / "disk", "2m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const fs::path library = folder.path() / "disk" / "data";
    // The old index and its photos are made first, while there is room, and their bytes are noted
    // before the disk is filled. The Pictures folder given below lies outside the small disk, so
    // the shortage affects the library's own folder.
    const auto [kept, removed] = makeOlderLibrary(library);
    const fs::path index = library / PhotoLibrary::kIndexFileName;
    const std::string indexBytes = test::readFileBytes(index.string());
    const std::string photoBytes = test::readFileBytes(kept);
    fill(folder.path() / "disk");

    auto refused = PhotoLibrary::open(optionsFor(library, folder.path() / "Pictures"));
    ASSERT_FALSE(refused.ok()) << "the older index cannot be moved on without room";
    EXPECT_EQ(refused.error().kind, ErrorKind::NoSpace) << refused.error().description;
    EXPECT_NE(refused.error().description.find("no space left"), std::string::npos) << refused.error().description;
    EXPECT_NE(refused.error().description.find(index.string()), std::string::npos) << refused.error().description;
    // Compares the whole file, not just the rows: an update that stopped halfway must leave no
    // trace, or the next attempt would meet an index that is neither old nor new.
    EXPECT_EQ(test::readFileBytes(index.string()), indexBytes) << "the index is as it was";
    EXPECT_EQ(test::readFileBytes(kept), photoBytes);
    EXPECT_TRUE(fs::exists(removed));

    // Frees the bulk of the space by removing the file that fill() named "filler"; the small tail
    // files can stay. The two names must be kept the same.
    fs::remove(folder.path() / "disk" / "filler");
    auto opened = PhotoLibrary::open(optionsFor(library, folder.path() / "Pictures"));
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    // Both rows are there after a refused attempt and a successful one, so a failed update can
    // simply be tried again.
    EXPECT_EQ(opened.value()->countAssets({}).value(), 2);
}

}  // namespace
}  // namespace lumo
