// The photo library under load, each figure against a reference in the same
// run.
//
// 1. 500 saves of a small photo (moved in: rename, inspection, one row in
//    its own transaction) and one spatial-album query, on a library of
//    20 000 assets; the reference does the same renames and runs the same
//    SQL (same pragmas, the insert prepared once, same transactions, rows
//    read into the same records) through the plain SQLite C API. Goal: at most 1.5x
//    the reference's time.
// 2. A same-filesystem save of a 500 MB movie against one of a 5 KB photo:
//    the movie must take no longer (its bytes are never copied or read).

#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Also fixes the size of the album query: 5000 of the 20000 filled rows carry subtype 1024, 1667
// of those are videos, so 3333 images match.
constexpr int kLibrarySize = 20000;
constexpr int kSaves = 500;
constexpr int kRuns = 7;

// The fifteen placeholders follow the column list, and both fillIndex and referenceRun bind them
// by position from 1 to 15. A column added or moved here has to be changed in both.
constexpr const char* kInsert =
    "INSERT INTO assets(local_identifier, media_type, media_subtypes, creation_date_ms, latitude, longitude, "
    "altitude, favorite, pixel_width, pixel_height, duration_ms, original_filename, byte_size, path, not_local) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// referenceRun reads these columns by position, counting from 0, so their order is part of its
// code. The subtype test is an equality, not a bit test: a row matches only if its value is
// exactly the one bound. Rows with equal dates come out newest row first.
constexpr const char* kSpatialQuery =
    "SELECT local_identifier, media_type, media_subtypes, creation_date_ms, latitude, longitude, altitude, "
    "favorite, pixel_width, pixel_height, duration_ms, original_filename, byte_size, path, not_local FROM assets "
    "WHERE media_type = ? AND media_subtypes = ? ORDER BY creation_date_ms DESC, row_id DESC";

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes the three codes that SQLite gives for success, so one helper serves both opening (OK) and
// stepping an insert (DONE). The message comes from the connection when there is one, since it is
// more exact than the text for the code alone.
bool check(int code, sqlite3* db, const char* what) {
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return false;
}

// Fills a fresh library's index with kLibrarySize rows, a quarter of them
// spatial photos, each with an (empty) file in the library's media folder,
// since opening drops the rows whose file is gone.
bool fillIndex(const std::string& indexPath) {
    // The files must lie under the media folder at the same "fill/..." path that is bound for each
    // row below.
    const fs::path files = fs::path(indexPath).parent_path() / PhotoLibrary::kMediaFolderName / "fill";
    fs::create_directories(files);
    sqlite3* db = nullptr;
    if (!check(sqlite3_open(indexPath.c_str(), &db), db, "open"))
        return false;
    // One transaction around all the inserts avoids a commit for each of the 20000 rows.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    // The fixed seed gives the same dates, and so the same sort work for the album query, every
    // time the program runs.
    std::mt19937 random(7);
    for (int i = 0; i < kLibrarySize; ++i) {
        char identifier[64];
        // The index appears in hex and in decimal, which keeps identifiers distinct: 10 gives
        // 0000000A-0000-4000-8000-000000000010/L0/001. That is 43 characters, well within the
        // buffer.
        std::snprintf(identifier, sizeof identifier, "%08X-0000-4000-8000-%012d/L0/001", i, i);
        const bool video = i % 3 == 0;
        // SQLite must take its own copy, because the buffer belongs to this pass of the loop while
        // the binding stays on the statement.
        sqlite3_bind_text(insert, 1, identifier, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, video ? 2 : 1);
        // Independent of the video test above: 4 and 8 become images with subtype 1024, 12 a video
        // with it, and 5 an image without it. Only the first kind is in the album.
        sqlite3_bind_int(insert, 3, i % 4 == 0 ? 1024 : 0);
        // Widened to 64 bits before the multiplication, which would overflow 32. Dates are whole
        // seconds from 1600000000000 to 1699999999000 ms, so all are older than the rows
        // referenceRun adds from 1700000000000 on.
        sqlite3_bind_int64(insert, 4, 1600000000000LL + int64_t(random() % 100000000) * 1000);
        sqlite3_bind_null(insert, 5);
        sqlite3_bind_null(insert, 6);
        sqlite3_bind_null(insert, 7);
        sqlite3_bind_int(insert, 8, 0);
        sqlite3_bind_int(insert, 9, 4032);
        sqlite3_bind_int(insert, 10, 3024);
        sqlite3_bind_int(insert, 11, video ? 10000 : 0);
        sqlite3_bind_text(insert, 12, "IMG.HEIC", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 13, 3000000);
        const std::string name = std::to_string(i) + ".HEIC";
        // The unnamed stream creates the file and closes it within this statement, so no
        // descriptors pile up over the loop.
        std::ofstream(files / name);
        sqlite3_bind_text(insert, 14, ("fill/" + name).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 15, 0);
        if (!check(sqlite3_step(insert), db, "fill"))
            return false;
        // A stepped statement must be reset before it takes new values; otherwise the binds of the
        // next pass would be refused.
        sqlite3_reset(insert);
    }
    // Has to come before the close, which SQLite refuses while a prepared statement is still
    // alive.
    sqlite3_finalize(insert);
    // The checkpoint cannot run inside the transaction, so the commit goes first. With a
    // write-ahead log in use, it moves the rows into the database file and empties the log, so
    // each copy of the seed starts without a backlog to merge.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

// Writes `count` separate files with the same content. Each save moves its source away, so a path
// can be used once only and every run needs a folder of its own.
std::vector<std::string> makeSources(const fs::path& folder, const std::string& bytes, int count) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("capture" + std::to_string(i) + ".JPG");
        std::ofstream(path, std::ios::binary) << bytes;
        paths.push_back(path.string());
    }
    return paths;
}

// The same work through the plain C API: rename, one insert transaction
// each, then the album query read into records.
double referenceRun(const fs::path& libraryFolder, const std::vector<std::string>& sources, size_t& albumSize) {
    sqlite3* db = nullptr;
    const std::string index = (libraryFolder / PhotoLibrary::kIndexFileName).string();
    // Without the create flag a missing index is an error, not a new empty database. The
    // connection stays on this thread, so SQLite's own locking is left out.
    if (!check(sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db, "open"))
        return -1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    const fs::path media = libraryFolder / "Media" / "ref";
    fs::create_directories(media);
    const auto start = Clock::now();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string destination = (media / ("R" + std::to_string(i) + ".JPG")).string();
        // A rename works only within one filesystem. Here both ends lie under the same temporary
        // directory, so no bytes are copied.
        if (::rename(sources[i].c_str(), destination.c_str()) != 0)
            return -1;
        struct stat info {};
        ::stat(destination.c_str(), &info);
        // Takes the write lock at the start, and gives each save its own commit: 500 saves make
        // 500 transactions, which is a large part of what is being compared.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const std::string identifier = "REF-" + std::to_string(i) + "/L0/001";
        sqlite3_bind_text(insert, 1, identifier.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, 1);
        sqlite3_bind_int(insert, 3, 0);
        sqlite3_bind_int64(insert, 4, 1700000000000LL + int64_t(i));
        sqlite3_bind_null(insert, 5);
        sqlite3_bind_null(insert, 6);
        sqlite3_bind_null(insert, 7);
        sqlite3_bind_int(insert, 8, 0);
        sqlite3_bind_int(insert, 9, 64);
        sqlite3_bind_int(insert, 10, 48);
        sqlite3_bind_int(insert, 11, 0);
        // The file name is a temporary that dies with this statement, so SQLite has to copy it.
        sqlite3_bind_text(insert, 12, fs::path(sources[i]).filename().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 13, int64_t(info.st_size));
        sqlite3_bind_text(insert, 14, destination.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 15, 0);
        if (!check(sqlite3_step(insert), db, "insert"))
            return -1;
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, kSpatialQuery, -1, &query, nullptr);
    // Image with subtype 1024. The rows inserted above have subtype 0, so the album keeps its 3333
    // rows however many saves were made.
    sqlite3_bind_int(query, 1, 1);
    sqlite3_bind_int(query, 2, 1024);
    std::vector<PhotoAssetRecord> records;
    while (sqlite3_step(query) == SQLITE_ROW) {
        PhotoAssetRecord record;
        // SQLite's text pointer holds only until the next step, so the assignment to the record's
        // string must copy it now.
        record.localIdentifier = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        record.mediaType = PhotoMediaType(sqlite3_column_int(query, 1));
        record.mediaSubtypes = uint32_t(sqlite3_column_int(query, 2));
        record.creationDateMs = sqlite3_column_int64(query, 3);
        // A null latitude stands for no location. fillIndex and the loop above bind null, so their
        // rows skip this.
        if (sqlite3_column_type(query, 4) != SQLITE_NULL)
            record.location = GeoLocation{sqlite3_column_double(query, 4), sqlite3_column_double(query, 5), {}};
        record.favorite = sqlite3_column_int(query, 7) != 0;
        record.pixelWidth = sqlite3_column_int(query, 8);
        record.pixelHeight = sqlite3_column_int(query, 9);
        record.durationMs = sqlite3_column_int64(query, 10);
        record.originalFilename = reinterpret_cast<const char*>(sqlite3_column_text(query, 11));
        record.byteSize = sqlite3_column_int64(query, 12);
        record.path = reinterpret_cast<const char*>(sqlite3_column_text(query, 13));
        record.notLocal = sqlite3_column_int(query, 14) != 0;
        records.push_back(std::move(record));
    }
    sqlite3_finalize(query);
    // Read before the connection is closed, so that closing does not count; libraryRun also stops
    // its clock before the library goes away.
    const double elapsed = seconds(start);
    albumSize = records.size();
    sqlite3_close(db);
    return elapsed;
}

// Gives the seconds taken, or -1 if opening or a save fails. A failed album query is not a failed
// run: it shows as 0 rows in the printed result.
double libraryRun(const fs::path& libraryFolder, const std::vector<std::string>& sources, size_t& albumSize) {
    PhotoLibrary::Options options;
    options.folder = libraryFolder.string();
    auto library = PhotoLibrary::open(options);
    if (!library.ok())
        return -1;
    const auto start = Clock::now();
    for (const std::string& source : sources) {
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        request.filePath = source;
        // Makes the save take the file itself, to match the rename in referenceRun.
        request.shouldMoveFile = true;
        if (!library.value()->createAsset(request).ok())
            return -1;
    }
    auto album = library.value()->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::image));
    const double elapsed = seconds(start);
    albumSize = album.ok() ? album.value().size() : 0;
    return elapsed;
}

// A real two-view movie grown to `bytes` by a trailing free box (sparse on disk).
bool makeLargeMovie(const std::string& path, int64_t bytes) {
    // The fixture writer returns an error text, so an empty string means success.
    if (!test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, path).empty())
        return false;
    const int64_t size = int64_t(fs::file_size(path));
    // A box's size counts its own 8-byte header, so this is the whole distance to the target: a
    // fixture of 100000 bytes and a target of 500000000 give 499900000. It must be at least 8 and
    // fit in 32 bits.
    const int64_t padding = bytes - size;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // Box sizes are stored with the high byte first, hence the swap. The second word is already
    // reversed, so a little-endian machine writes the letters in reading order.
    const uint32_t header[2] = {__builtin_bswap32(uint32_t(padding)), 0x65657266};  // size, "free"
    out.write(reinterpret_cast<const char*>(header), 8);
    // The header must reach the file before it is extended; flushed later, in append mode, it
    // would land after the padding.
    out.close();
    return ::truncate(path.c_str(), bytes) == 0;
}

// Times each save alone and takes the middle one, so a single slow save does not decide the
// figure: with 5 times, the third smallest. `sources` must not be empty, and the first failed save
// gives -1.
double medianSaveSeconds(PhotoLibrary& library, const std::vector<std::string>& sources, AssetResourceType type) {
    std::vector<double> times;
    for (const std::string& source : sources) {
        AssetCreationRequest request;
        request.resourceType = type;
        request.filePath = source;
        request.shouldMoveFile = true;
        const auto start = Clock::now();
        if (!library.createAsset(request).ok())
            return -1;
        times.push_back(seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    test::TemporaryDirectory folder;
    const std::string photoPath = folder.file("photo.JPG");
    if (!test::writeLibraryFixture(test::LibraryFixture::Jpeg, photoPath).empty()) {
        std::fprintf(stderr, "cannot make the photo fixture\n");
        return 1;
    }
    const std::string photo = test::readFileBytes(photoPath);

    // The starting library, made once and copied for every run.
    const fs::path seed = folder.path() / "seed";
    {
        PhotoLibrary::Options options;
        options.folder = seed.string();
        // Opening creates the index and its table, which fillIndex relies on. The result is a
        // temporary, gone before fillIndex opens the same database.
        if (!PhotoLibrary::open(options).ok())
            return 1;
    }
    if (!fillIndex((seed / PhotoLibrary::kIndexFileName).string()))
        return 1;

    double bestReference = 1e9;
    double bestLibrary = 1e9;
    size_t referenceAlbum = 0;
    size_t libraryAlbum = 0;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path referenceFolder = folder.path() / ("reference" + std::to_string(run));
        const fs::path libraryFolder = folder.path() / ("library" + std::to_string(run));
        // Both sides start each run from an untouched copy; reusing one would let it grow by 500
        // assets a run.
        fs::copy(seed, referenceFolder, fs::copy_options::recursive);
        fs::copy(seed, libraryFolder, fs::copy_options::recursive);
        const auto referenceSources = makeSources(folder.path() / ("in-r" + std::to_string(run)), photo, kSaves);
        const auto librarySources = makeSources(folder.path() / ("in-l" + std::to_string(run)), photo, kSaves);
        // The two are timed one after the other, so a slow spell of the machine tends to touch
        // both.
        const double reference = referenceRun(referenceFolder, referenceSources, referenceAlbum);
        const double library = libraryRun(libraryFolder, librarySources, libraryAlbum);
        if (reference < 0 || library < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        // Each side keeps its own minimum, so the two bests may come from different runs.
        bestReference = std::min(bestReference, reference);
        bestLibrary = std::min(bestLibrary, library);
    }
    // For example, 0.150 s against 0.120 s is 1.25 and meets the goal, while 0.200 s would be 1.67
    // and miss it.
    const double ratio = bestLibrary / bestReference;
    std::printf("%d saves and a spatial-album query (%zu rows) on a %d-asset library, best of %d\n", kSaves,
                libraryAlbum, kLibrarySize, kRuns);
    std::printf("  plain SQLite C API, same SQL: %.3f s (%zu rows)\n", bestReference, referenceAlbum);
    std::printf("  photo library:                %.3f s  ratio %.2f\n", bestLibrary, ratio);
    std::printf("  goal: 500 saves and a spatial-album query on a 20 000-asset library, against the same SQL "
                "through the plain SQLite C API in the same run: at most 1.5\u00d7 its time. -> %s\n",
                ratio <= 1.5 ? "met" : "missed");

    // Large against small, both moved within one filesystem.
    PhotoLibrary::Options options;
    // A new library, so these saves do not carry the 20000 rows of the first part.
    options.folder = (folder.path() / "sizes").string();
    auto library = PhotoLibrary::open(options);
    if (!library.ok())
        return 1;
    std::vector<std::string> movies;
    for (int i = 0; i < 5; ++i) {
        movies.push_back(folder.file("large" + std::to_string(i) + ".MOV"));
        if (!makeLargeMovie(movies.back(), 500LL * 1000 * 1000)) {
            std::fprintf(stderr, "cannot make the large movie\n");
            return 1;
        }
    }
    std::vector<std::string> photos;
    const std::string heicPath = folder.file("pair.HEIC");
    if (!test::writeLibraryFixture(test::LibraryFixture::StereoHeic, heicPath).empty())
        return 1;
    const std::string heic = test::readFileBytes(heicPath);
    for (int i = 0; i < 5; ++i) {
        photos.push_back(folder.file("small" + std::to_string(i) + ".HEIC"));
        // Zeros fill the photo up to 5000 bytes: 3200 bytes would get 1800 more. The minimum keeps
        // the unsigned subtraction from wrapping when the fixture is already larger, and then
        // nothing is added.
        std::ofstream(photos.back(), std::ios::binary) << heic << std::string(5000 - std::min<size_t>(5000, heic.size()), '\0');
    }
    const double movieSeconds = medianSaveSeconds(*library.value(), movies, AssetResourceType::video);
    const double photoSeconds = medianSaveSeconds(*library.value(), photos, AssetResourceType::photo);
    std::printf("same-filesystem saves, median of 5\n");
    std::printf("  5 KB stereo photo: %.2f ms\n", photoSeconds * 1000);
    std::printf("  500 MB movie:      %.2f ms  ratio %.2f\n", movieSeconds * 1000, movieSeconds / photoSeconds);
    // A failed save gives -1, which would compare as very fast; both times must therefore be
    // non-negative for the goal to count as met.
    std::printf("  goal: A same-filesystem save of a 500 MB movie takes no longer than one of a 5 KB photo. -> %s\n",
                movieSeconds >= 0 && photoSeconds >= 0 && movieSeconds <= photoSeconds ? "met" : "missed");
    // The goals' outcome is only in the printed text and does not change the exit status.
    return 0;
}
