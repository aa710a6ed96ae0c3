#include "photos/PhotoLibrary.h"

#include "media/Log.h"
#include "photos/LibraryLock.h"
#include "photos/MediaInspector.h"
#include "photos/SqliteDatabase.h"
#include "photos/SqliteStatement.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <map>
#include <set>
#include <string_view>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// 1: absolute paths under "<folder>/Media/<2 hex>/". 2: paths relative to a
// root, and rows being placed. 3: where an asset came from, and the files
// of deleted rows still to be removed.
constexpr int kSchemaVersion = 3;

constexpr const char* kColumns =
    "local_identifier, media_type, media_subtypes, creation_date_ms, latitude, longitude, altitude, favorite, "
    "pixel_width, pixel_height, duration_ms, original_filename, byte_size, path, not_local";
constexpr const char* kPlacementColumns = "root, placing, staged, source, source_identity";

constexpr const char* kFirstSchema =
    "CREATE TABLE assets("
    " row_id INTEGER PRIMARY KEY,"
    " local_identifier TEXT NOT NULL UNIQUE,"
    " media_type INTEGER NOT NULL,"
    " media_subtypes INTEGER NOT NULL DEFAULT 0,"
    " creation_date_ms INTEGER NOT NULL,"
    " latitude REAL, longitude REAL, altitude REAL,"
    " favorite INTEGER NOT NULL DEFAULT 0,"
    " pixel_width INTEGER NOT NULL DEFAULT 0,"
    " pixel_height INTEGER NOT NULL DEFAULT 0,"
    " duration_ms INTEGER NOT NULL DEFAULT 0,"
    " original_filename TEXT NOT NULL DEFAULT '',"
    " byte_size INTEGER NOT NULL DEFAULT 0,"
    " path TEXT NOT NULL,"
    " not_local INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX assets_by_type_date ON assets(media_type, creation_date_ms);"
    "CREATE INDEX assets_by_subtype ON assets(media_subtypes, media_type, creation_date_ms);"
    "CREATE INDEX assets_by_date ON assets(creation_date_ms);";

// Rows of version 1 keep their files in the library's own media folder.
constexpr const char* kSecondSchema =
    "ALTER TABLE assets ADD COLUMN root INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE assets ADD COLUMN placing INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE assets ADD COLUMN staged TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE assets ADD COLUMN source TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE assets ADD COLUMN source_identity TEXT NOT NULL DEFAULT '';";

// `origin` names what an asset was made from (the kept frames of a
// recording), so that a process killed after the save and before removing
// them does not make it again. `removals` lists the files of rows deleted
// and not yet unlinked, with their identity, so that a process killed in
// between does not bring them back.
constexpr const char* kThirdSchema =
    "ALTER TABLE assets ADD COLUMN origin TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE removals(root INTEGER NOT NULL, path TEXT NOT NULL, identity TEXT NOT NULL);";

// Rows being placed are found at opening by a walk of the table, which the
// opening makes anyway. Indexes made before kept an index of them, which
// cost every save two more page writes; it goes when the index opens.
constexpr const char* kDropPlacementIndex = "DROP INDEX IF EXISTS assets_being_placed";

// The media files the sync refused (neither a photo nor a movie, damaged, not
// a regular file), each by what it was then and why, so that it is not read
// again until it changes. An older version ignores the table.
constexpr const char* kRefusedFilesSchema =
    "CREATE TABLE IF NOT EXISTS refused_files("
    " root INTEGER NOT NULL, path TEXT NOT NULL, identity TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(root, path)) WITHOUT ROWID";
// The version before also remembered files it could not read, and said no
// reason: its rows are read once more, and what is still refused is written
// again with its reason.
constexpr const char* kRefusedReasonColumn = "ALTER TABLE refused_files ADD COLUMN reason TEXT NOT NULL DEFAULT ''";

// The filesystem each media root held its files on when last seen holding
// them (MediaFolderDisk::Filesystem), to tell a disk that is away from a folder emptied by
// hand, the folder it was taken for, and the mount point of a disk seen
// mounted over the folder itself, waited for while it is away. An older
// version ignores the table.
constexpr const char* kMediaMountsSchema =
    "CREATE TABLE IF NOT EXISTS media_mounts("
    " root INTEGER PRIMARY KEY, mount_point TEXT NOT NULL, filesystem_type INTEGER NOT NULL,"
    " folder TEXT NOT NULL DEFAULT '', disk_over TEXT NOT NULL DEFAULT '')";
// The version before recorded no folder: its record stands for the folder
// named now until it is written again, and a version before this one
// writes records without a folder, which are read the same way.
constexpr const char* kMediaMountsFolderColumn = "ALTER TABLE media_mounts ADD COLUMN folder TEXT NOT NULL DEFAULT ''";
// The versions before recorded no disk over the folder: their record says
// none was seen, until this version sees one (and a version before, writing
// its record again, says none was).
constexpr const char* kMediaMountsDiskOverColumn =
    "ALTER TABLE media_mounts ADD COLUMN disk_over TEXT NOT NULL DEFAULT ''";

std::string newLocalIdentifier() {
    static std::mutex mutex;
    static std::mt19937_64 random;
    static bool seeded = false;
    // A forked process seeds its own, or it would repeat its parent's identifiers.
    [[maybe_unused]] static const int forks = ::pthread_atfork(nullptr, nullptr, [] { seeded = false; });
    uint64_t high = 0;
    uint64_t low = 0;
    {
        std::lock_guard lock(mutex);
        if (!seeded) {
            random.seed(std::random_device{}());
            seeded = true;
        }
        high = random();
        low = random();
    }
    high = (high & ~0xF000ull) | 0x4000ull;                 // version 4
    low = (low & ~(0xC0ull << 56)) | (0x80ull << 56);      // variant 1
    char text[64];
    std::snprintf(text, sizeof text, "%08llX-%04llX-%04llX-%04llX-%012llX/L0/001",
                  static_cast<unsigned long long>(high >> 32), static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

// Whether a stored path is relative and never climbs out of its root; a
// fetch answers thousands of rows, so this reads the text as it is.
bool staysInside(std::string_view relative) {
    if (relative.empty() || relative.front() == '/')
        return false;
    for (size_t at = 0; at <= relative.size();) {
        const size_t slash = std::min(relative.find('/', at), relative.size());
        if (relative.substr(at, slash - at) == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Error invalid(const std::string& what) { return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, what}; }

Error closedIndex() { return Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index is closed"}; }

Error refusedIndex(const std::string& path, const std::string& why) {
    return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0,
                 "the photo library index " + path + " " + why + "; it and the media files are left as they are"};
}

bool hasColumn(SqliteDatabase& database, const std::string& table, const std::string& column) {
    auto select = database.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    if (!select.ok())
        return false;
    select.value()->bindText(1, table);
    select.value()->bindText(2, column);
    auto step = select.value()->step();
    return step.ok() && step.value() == SqliteStatement::Step::Row;
}

// What may be known of a file without reading it, to tell it from another
// file at the same path later.
std::string identityOf(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// Removes the regular file at `path` if it is still the one `identity`
// (identityOf) was taken of: one put there since is someone else's.
bool removeIfStill(const std::string& path, const std::string& identity) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && identityOf(info) == identity &&
           ::unlink(path.c_str()) == 0;
}

// Why no file can be made in `folder`: EROFS on a read-only mount, EACCES
// when this process may not write there; 0 when it may (or when the folder
// cannot be looked at, which the work itself then says).
int mediaFolderRefusal(const std::string& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return EROFS;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM ||
                                                                         errno == EROFS))
        return errno == EROFS ? EROFS : EACCES;
    return 0;
}

// The staging folder inside `mediaFolder`: a folder the library made,
// which holds its marker (made exclusively with the folder), under the first
// of its names that is either that or free. A link, a file or a folder of
// anyone else's under a name is passed by and left as it is. When every
// name is taken, a save says so.
Result<std::string> mediaStagingFolder(const std::string& mediaFolder) {
    constexpr int kOtherNames = 100;
    const std::string base = PhotoLibrary::kMediaStagingFolderName;
    for (int attempt = 0; attempt <= kOtherNames; ++attempt) {
        const std::string path = mediaFolder + "/" + (attempt == 0 ? base : base + "-lumo-" + std::to_string(attempt));
        const std::string marker = path + "/" + PhotoLibrary::kMediaStagingMarkerName;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            struct stat marked {};
            if (S_ISDIR(info.st_mode) && ::lstat(marker.c_str(), &marked) == 0 && S_ISREG(marked.st_mode))
                return path;
            continue;
        }
        if (errno != ENOENT)
            continue;
        if (::mkdir(path.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                continue;  // made by someone else meanwhile
            const int code = errno;
            return Error{ErrorKind::Io, "PhotoLibrary", code,
                         "cannot make the staging folder " + path + ": " + std::strerror(code)};
        }
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int code = errno;
            ::rmdir(path.c_str());
            return Error{ErrorKind::Io, "PhotoLibrary", code,
                         "cannot make the staging folder " + path + ": " + std::strerror(code)};
        }
        ::close(fd);
        return path;
    }
    return Error{ErrorKind::Io, "PhotoLibrary", EEXIST,
                 "no staging folder can be made in the media folder " + mediaFolder + ": " + base + " and " + base +
                     "-lumo-1 to " + base + "-lumo-" + std::to_string(kOtherNames) +
                     " are all taken by files, links or folders the library did not make"};
}

Error readOnlyMediaFolder(const std::string& folder, int refusal) {
    return Error{ErrorKind::Io, "PhotoLibrary", refusal,
                 "the media folder " + folder +
                     (refusal == EROFS ? " is read-only" : " is read-only to this user (permission denied)")};
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// "yyyyMMddHHmmss" in local time, the name of a capture.
std::string timeName(int64_t ms) {
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// The WHERE and ORDER BY of a fetch, with its parameters bound in order.
struct FetchClause {
    std::string sql;
    std::vector<int64_t> integers;
};

FetchClause fetchClause(const PhotoFetchOptions& options, bool withOrder, bool olderLayout) {
    FetchClause clause;
    std::vector<std::string> conditions;
    if (options.mediaType) {
        conditions.push_back("media_type = ?");
        clause.integers.push_back(int64_t(*options.mediaType));
    }
    if (options.anyMediaType) {
        std::string any = "media_type IN (";
        for (size_t i = 0; i < options.anyMediaType->size(); ++i) {
            any += i == 0 ? "?" : ", ?";
            clause.integers.push_back(int64_t((*options.anyMediaType)[i]));
        }
        conditions.push_back(options.anyMediaType->empty() ? std::string("0") : any + ")");
    }
    if (options.mediaSubtypes) {
        conditions.push_back("media_subtypes = ?");
        clause.integers.push_back(int64_t(*options.mediaSubtypes));
    }
    if (options.localIdentifiers)
        conditions.push_back("local_identifier IN (SELECT id FROM temp.wanted)");
    if (options.favoritesOnly)
        conditions.push_back("favorite = 1");
    if (!olderLayout)
        conditions.push_back("placing = 0");
    for (size_t i = 0; i < conditions.size(); ++i)
        clause.sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    if (withOrder) {
        clause.sql += options.order == PhotoFetchOptions::Order::OldestFirst
                          ? " ORDER BY creation_date_ms ASC, row_id ASC"
                          : " ORDER BY creation_date_ms DESC, row_id DESC";
        if (options.fetchLimit && *options.fetchLimit > 0) {
            clause.sql += " LIMIT ?";
            clause.integers.push_back(*options.fetchLimit);
        }
    }
    return clause;
}

struct SharedState {
    std::mutex mutex;
    std::shared_ptr<PhotoLibrary> library;
    std::optional<PhotoLibrary::Options> options;
    std::string defaultMediaFolder;
    bool syncStopped = false;  // the process is ending: no sync goes on
    bool closing = false;  // the process is ending: its lock says so
};

SharedState& sharedState() {
    static SharedState state;
    return state;
}

struct OpeningHook {
    std::mutex mutex;
    std::function<void()> hook;
};

OpeningHook& openingHook() {
    static OpeningHook hook;
    return hook;
}

}  // namespace

PhotoLibrary::PhotoLibrary(Options options, std::string stagingFolder, std::optional<Error> noStagingFolder)
    : m_folder(std::move(options.folder)),
      m_readOnly(options.readOnly),
      m_media(options.mediaFolder, m_folder + "/" + kMediaFolderName),
      m_faults(options.faults),
      m_diskPlaces(std::move(options.diskPlaces)),
      m_mover(std::move(stagingFolder), options.faults, std::move(noStagingFolder)),
      m_authorization(std::move(options.authorization)),
      m_queue("com.LumoStereoShooter.photoLibrary") {}

PhotoLibrary::~PhotoLibrary() {
    // A sync in the background ends at its next file.
    m_stopping = true;
    if (m_syncThread.joinable())
        m_syncThread.join();
    m_queue.sync([this] {
        m_insert.reset();
        m_commit.reset();
        m_database.reset();
    });
}

Result<std::shared_ptr<PhotoLibrary>> PhotoLibrary::open(Options options) {
    if (options.folder.empty())
        return invalid("the photo library needs a folder");
    if (options.mediaFolder.empty())
        options.mediaFolder = options.folder + "/" + kMediaFolderName;
    std::error_code error;
    std::shared_ptr<LibraryLock> lock;
    bool firstHolder = false;
    if (!options.readOnly) {
        fs::create_directories(options.folder, error);
        if (error)
            return Error{ErrorKind::Io, "PhotoLibrary", error.value(),
                         "cannot make the photo library folder " + options.folder + ": " + error.message()};
        auto locked = LibraryLock::acquire(options.folder, firstHolder);
        if (!locked.ok())
            return locked.error();
        lock = locked.value();
    }
    // Only the holder of the lock looks at the media folder: a copy refused
    // never waits for a disk spinning up or a share that stopped answering.
    std::function<void()> hook;
    {
        std::lock_guard hookLock(openingHook().mutex);
        hook = openingHook().hook;
    }
    if (hook)
        hook();
    const bool mediaFolderExisted = fs::is_directory(options.mediaFolder, error);
    const bool background = options.syncInBackground;
    std::string stagingFolder = options.folder + "/" + kStagingFolderName;
    std::shared_ptr<PhotoLibrary> library(new PhotoLibrary(std::move(options), stagingFolder, std::nullopt));
    library->m_lock = std::move(lock);
    Status opened;
    library->m_queue.sync([&] { opened = library->openIndex(); });
    if (!opened.ok())
        return opened.error();
    if (!library->m_readOnly) {
        // The index says where the media folder belongs, before anything is
        // made in it: a new library makes its media folder; one whose rows
        // live there, or that belongs on a disk not mounted now, does not (an
        // empty folder in its place would take saves that the disk hides
        // once it is back).
        const std::string& media = library->mediaFolder();
        MediaFolderDisk::Decision presence;
        RowFiles rows;
        library->m_queue.sync([&] {
            rows = library->rowFiles(MediaFolder::Root::media);
            presence = library->presenceOf(MediaFolder::Root::media, rows).decision;
        });
        if (presence.makesFolder) {
            fs::create_directories(media, error);
            if (error)
                return Error{ErrorKind::Io, "PhotoLibrary", error.value(),
                             "cannot make the photo library folder " + media + ": " + error.message()};
            presence.state = MediaFolderDisk::State::present;
        } else if (presence.state == MediaFolderDisk::State::missing) {
            logLine(rows.any ? "photo library: the media folder %s is not there; its entries are kept for when it is back"
                             : "photo library: the media folder %s is not there, and is not made where a disk "
                               "belongs that is not mounted",
                    media.c_str());
        }
        // Staged files are made on the media folder's mount (moverForSave).
        // A media folder that takes nothing now (read-only, or away) keeps
        // the staging beside the index, and a save says why it cannot go in,
        // until a save finds that it takes saves.
        if (mediaFolderExisted && presence.state == MediaFolderDisk::State::present &&
            mediaFolderRefusal(media) == 0) {
            if (auto mover = library->moverForSave(); !mover.ok())
                return mover.error();
        } else {
            fs::create_directories(stagingFolder, error);
            if (error)
                return Error{ErrorKind::Io, "PhotoLibrary", error.value(),
                             "cannot make the photo library folder " + stagingFolder + ": " + error.message()};
        }
    }
    // Only the first holder of the lock may tidy: another library object of
    // this process may be in the middle of a save.
    if (firstHolder) {
        library->m_queue.sync([&] { library->reconcile(); });
        library->m_syncing = true;
        if (background)
            library->m_syncThread = std::thread([raw = library.get()] { raw->synchronize(); });
        else
            library->synchronize();
    }
    return library;
}

Status PhotoLibrary::openIndex() {
    const std::string path = m_folder + "/" + kIndexFileName;
    // SQLite would take an empty file for a new database and follow a link
    // to nowhere to make one there: neither is an index of ours.
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT)
            return Error{ErrorKind::Io, "PhotoLibrary", errno, "cannot read " + path + ": " + std::strerror(errno)};
        if (m_readOnly)
            return Error{ErrorKind::Io, "PhotoLibrary", ENOENT, "there is no photo library index at " + path};
        if (auto made = createIndex(path); !made.ok())
            return made;
    } else {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return refusedIndex(path, "is a link to nothing");
        if (!S_ISREG(info.st_mode))
            return refusedIndex(path, "is not a file");
        if (info.st_size == 0)
            return refusedIndex(path, "is empty");
    }

    SqliteDatabase::OpenMode mode = SqliteDatabase::OpenMode::ReadWrite;
    if (m_readOnly) {
        struct statvfs volume {};
        const bool readOnlyMedia = ::statvfs(m_folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
        mode = readOnlyMedia ? SqliteDatabase::OpenMode::ReadOnlyImmutable : SqliteDatabase::OpenMode::ReadOnly;
    }
    auto database = SqliteDatabase::open(path, mode);
    if (!database.ok())
        return database.error();
    m_database = std::move(database.value());
    // The write-ahead log's shared index is a file that needs room; on a full
    // disk the connection keeps it in its own memory (one connection holds
    // the library anyway), so that the library still opens.
    if (auto read = m_database->exec("SELECT count(*) FROM sqlite_schema"); !read.ok()) {
        if (m_readOnly || read.error().kind != ErrorKind::Io) {
            Error error = read.error();
            error.description = "the photo library index " + path + " cannot be read (" + error.description + ")";
            return error;
        }
        logLine("photo library: %s; the index is opened for this process alone", read.error().description.c_str());
        m_database.reset();
        database = SqliteDatabase::open(path, mode);
        if (!database.ok())
            return database.error();
        m_database = std::move(database.value());
        if (auto exclusive = m_database->exec("PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema");
            !exclusive.ok())
            return exclusive;
    }
    if (!m_readOnly) {
        if (auto status = m_database->exec("PRAGMA synchronous=NORMAL;"); !status.ok())
            return status;
    }
    if (auto status = m_database->exec("PRAGMA temp_store=MEMORY; "
                                       "CREATE TEMP TABLE IF NOT EXISTS wanted(id TEXT PRIMARY KEY) WITHOUT ROWID;");
        !status.ok())
        return status;
    if (auto status = migrate(); !status.ok())
        return status;
    if (!m_readOnly)
        (void)m_database->exec(kDropPlacementIndex);  // kept when it cannot go (a full disk): it only costs time
    if (auto status = checkTables(); !status.ok())
        return status;
    // Only into an index of ours. Without them, refused files are read again
    // at every sync, and a media folder holding none of its files is taken
    // for one emptied by hand unless it lies where a disk is mounted.
    if (!m_readOnly) {
        (void)m_database->exec(kRefusedFilesSchema);
        if (!hasColumn(*m_database, "refused_files", "reason"))
            (void)m_database->exec(kRefusedReasonColumn);
        (void)m_database->exec(kMediaMountsSchema);
        if (!hasColumn(*m_database, "media_mounts", "folder"))
            (void)m_database->exec(kMediaMountsFolderColumn);
        if (!hasColumn(*m_database, "media_mounts", "disk_over"))
            (void)m_database->exec(kMediaMountsDiskOverColumn);
    }
    return {};
}

// A new index is made under another name and renamed into place whole, so
// that a crash never leaves an empty or half-made index behind.
Status PhotoLibrary::createIndex(const std::string& path) {
    const std::string making = path + ".new";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((making + suffix).c_str());
    {
        auto database = SqliteDatabase::open(making, SqliteDatabase::OpenMode::ReadWriteCreate);
        if (!database.ok())
            return database.error();
        auto status = database.value()->exec(std::string("PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;") + kFirstSchema +
                                             kSecondSchema + kThirdSchema + "PRAGMA user_version = 3; COMMIT;");
        if (!status.ok()) {
            database.value().reset();
            ::unlink(making.c_str());
            return status;
        }
    }
    if (::rename(making.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(making.c_str());
        return Error{ErrorKind::Io, "PhotoLibrary", code, "cannot make the index " + path + ": " + std::strerror(code)};
    }
    return {};
}

Status PhotoLibrary::migrate() {
    auto version = m_database->prepare("PRAGMA user_version");
    if (!version.ok())
        return version.error();
    auto step = version.value()->step();
    if (!step.ok())
        return step.error();
    const int64_t current = version.value()->integerColumn(0);
    version.value().reset();
    const std::string path = m_folder + "/" + kIndexFileName;
    if (current == kSchemaVersion)
        return {};
    if (current > kSchemaVersion)
        return refusedIndex(path, "was written by a newer version of this program");
    if (current != 1 && current != 2)
        return refusedIndex(path, "is not a photo library index");
    if (auto status = checkColumns(current == 2, false); !status.ok())
        return status;
    if (m_readOnly) {
        m_olderLayout = current == 1;
        m_withoutOrigins = true;
        return {};
    }
    // Version 1 stored absolute paths: what counts is where the file sits in
    // the library's media folder, wherever the library was then. Every row
    // is kept: the later versions only add columns and a table.
    auto run = [&]() -> Status {
        if (auto status = m_database->exec("BEGIN IMMEDIATE;"); !status.ok())
            return status;
        if (current == 2) {
            if (auto status = m_database->exec(kThirdSchema); !status.ok())
                return status;
            return m_database->exec("PRAGMA user_version = 3; COMMIT;");
        }
        if (auto status = m_database->exec(std::string(kSecondSchema) + kThirdSchema); !status.ok())
            return status;
        auto select = m_database->prepare("SELECT row_id, path FROM assets");
        auto update = m_database->prepare("UPDATE assets SET path = ? WHERE row_id = ?");
        if (!select.ok())
            return select.error();
        if (!update.ok())
            return update.error();
        for (;;) {
            auto row = select.value()->step();
            if (!row.ok())
                return row.error();
            if (row.value() == SqliteStatement::Step::Done)
                break;
            update.value()->reset();
            update.value()->bindText(1, MediaFolder::relativeOfOlderPath(select.value()->textColumn(1)));
            update.value()->bindInteger(2, select.value()->integerColumn(0));
            if (auto status = update.value()->run(); !status.ok())
                return status;
        }
        select.value().reset();
        update.value().reset();
        return m_database->exec("PRAGMA user_version = 3; COMMIT;");
    };
    if (auto status = run(); !status.ok()) {
        (void)m_database->exec("ROLLBACK");
        // Nothing changed: the older index stays as it was, with its files.
        Error error = status.error();
        error.description = "the photo library index " + path + " cannot be brought up to date (" +
                            (error.kind == ErrorKind::NoSpace ? std::string("there is no space left on its disk")
                                                              : error.description) +
                            "); it is left as it was";
        return error;
    }
    if (current == 1)
        logLine("photo library: the index now stores paths relative to its media folders");
    else
        logLine("photo library: the index now records where its assets came from");
    return {};
}

// The right version with other tables would fail at every later call.
Status PhotoLibrary::checkTables() { return checkColumns(!m_olderLayout, !m_withoutOrigins); }

// An older version's index is checked before it is moved on: one that is
// not ours is left as it was.
Status PhotoLibrary::checkColumns(bool placement, bool origin) {
    auto info = m_database->prepare("SELECT name FROM pragma_table_info('assets')");
    if (!info.ok())
        return info.error();
    std::set<std::string> present;
    for (;;) {
        auto row = info.value()->step();
        if (!row.ok())
            return row.error();
        if (row.value() == SqliteStatement::Step::Done)
            break;
        present.insert(info.value()->textColumn(0));
    }
    const std::string wanted = std::string(kColumns) + (placement ? std::string(", ") + kPlacementColumns : "") +
                               (origin ? ", origin" : "");
    for (size_t at = 0; at < wanted.size();) {
        const size_t comma = std::min(wanted.find(',', at), wanted.size());
        std::string name = wanted.substr(at, comma - at);
        name.erase(0, name.find_first_not_of(' '));
        if (!present.count(name))
            return refusedIndex(m_folder + "/" + kIndexFileName, "has no " + name + " column in its assets table");
        at = comma + 1;
    }
    return {};
}

void PhotoLibrary::reconcile() {
    // Files a dead process was still copying in: ours by their names, and
    // never through a link; anything else found there is left alone.
    const std::string folder = [this] {
        std::lock_guard lock(m_moverMutex);
        return m_mover.stagingFolder();
    }();
    struct stat staging {};
    std::error_code error;
    if (::lstat(folder.c_str(), &staging) == 0 && S_ISDIR(staging.st_mode)) {
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            struct stat info {};
            if (FileMover::isStagingName(entry.path().filename().string()) &&
                ::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
                ::unlink(entry.path().c_str());
        }
    }
    finishPlacements();
    removeMovedSources();
    finishRemovals();
}

bool PhotoLibrary::rootIsThere(MediaFolder::Root root) const {
    std::error_code error;
    return fs::is_directory(m_media.path(root), error);
}

PhotoLibrary::RowFiles PhotoLibrary::rowFiles(MediaFolder::Root root, bool missing) {
    RowFiles rows;
    auto select = m_database->prepare("SELECT path FROM assets WHERE root = ? AND placing = 0");
    if (!select.ok()) {
        rows.any = rows.onePresent = true;  // nothing is taken for away on an error of the index
        return rows;
    }
    select.value()->bindInteger(1, int64_t(root));
    while (true) {
        auto row = select.value()->step();
        if (!row.ok())
            return rows;  // whether one is missing stays unknown
        if (row.value() == SqliteStatement::Step::Done)
            break;
        rows.any = true;
        const auto file = m_media.resolve(root, select.value()->textColumn(0));
        if (file && exists(*file))
            rows.onePresent = true;
        else
            rows.oneMissing = true;
        if (rows.onePresent && (!missing || rows.oneMissing))
            return rows;
    }
    rows.oneMissing = rows.oneMissing.value_or(false);  // every row looked at
    return rows;
}

MediaFolderDisk::Finding PhotoLibrary::presenceOf(MediaFolder::Root root, const RowFiles& rows) {
    MediaFolderDisk::Index index;
    index.hasRows = rows.any;
    index.holdsARowsFile = rows.onePresent;
    index.missesARowsFile = [this, root, known = rows.oneMissing] {
        return known ? *known : rowFiles(root, true).oneMissing.value_or(false);
    };
    index.recorded = recordedMount(root);
    index.diskOver = recordedDiskOver(root);
    return MediaFolderDisk::find(m_media.path(root), index,
                                 m_diskPlaces ? *m_diskPlaces : MediaFolderDisk::Places::ofSystem());
}

// On the queue. A folder away takes no save: it would be hidden under the
// disk when that is back, and would seem to say at the next sync that the
// disk's files were deleted. One that holds files where it lies now (a disk
// mounted over it since the sync) belongs there from now on, before the
// save: a save itself never moves the record.
PhotoLibrary::MediaFolderState PhotoLibrary::mediaFolderNow() {
    auto finding = presenceOf(MediaFolder::Root::media, rowFiles(MediaFolder::Root::media));
    // Made as a start would make it (a new library's folder on a disk
    // plugged in since), and looked at once made.
    if (finding.decision.makesFolder) {
        std::error_code error;
        fs::create_directories(mediaFolder(), error);
        if (!error)
            finding = presenceOf(MediaFolder::Root::media, rowFiles(MediaFolder::Root::media));
    }
    const MediaFolderDisk::Decision& presence = finding.decision;
    MediaFolderState state = MediaFolderState::present;
    if (presence.state == MediaFolderDisk::State::missing)
        state = MediaFolderState::missing;
    else if (presence.state == MediaFolderDisk::State::diskOverAway)
        state = MediaFolderState::diskOverAway;
    else if (presence.state != MediaFolderDisk::State::present)
        state = MediaFolderState::withoutItsFiles;
    else
        keepRecords(MediaFolder::Root::media, presence);
    if (state == MediaFolderState::present) {
        for (const auto& [path, identity] : m_strandedCopies) {
            if (removeIfStill(path, identity))
                logLine("photo library: removed %s, staged for a save that could not be placed", path.c_str());
        }
        m_strandedCopies.clear();
    }
    setMediaFolderState(state, finding);
    return state;
}

PhotoLibrary::MediaFolderState PhotoLibrary::checkMediaFolder() {
    MediaFolderState state = MediaFolderState::unset;
    m_queue.sync([&] {
        if (m_database && !m_readOnly)
            state = mediaFolderNow();
    });
    return state;
}

void PhotoLibrary::setMediaFolderState(MediaFolderState state, const MediaFolderDisk::Finding& finding) {
    bool noteChanged = false;
    {
        std::lock_guard lock(m_folderNoteMutex);
        noteChanged = m_diskPlace != finding.diskPlace || m_hiddenOn != finding.hiddenOn;
        m_diskPlace = finding.diskPlace;
        m_hiddenOn = finding.hiddenOn;
    }
    if (m_mediaFolderState.exchange(state) == state && !noteChanged)
        return;
    std::vector<MediaFolderObserver> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (const auto& [token, observer] : m_folderObservers)
            observers.push_back(observer);
    }
    for (const auto& observer : observers)
        observer(state);
}

std::string PhotoLibrary::mediaFolderDiskPlace() const {
    std::lock_guard lock(m_folderNoteMutex);
    return m_diskPlace;
}

std::string PhotoLibrary::mediaFolderHiddenOn() const {
    std::lock_guard lock(m_folderNoteMutex);
    return m_hiddenOn;
}

uint64_t PhotoLibrary::addMediaFolderObserver(MediaFolderObserver observer) {
    std::lock_guard lock(m_observerMutex);
    m_folderObservers.emplace(m_nextObserverToken, std::move(observer));
    return m_nextObserverToken++;
}

void PhotoLibrary::removeMediaFolderObserver(uint64_t token) {
    std::lock_guard lock(m_observerMutex);
    m_folderObservers.erase(token);
}

// Staged files are renamed into the media folder, so they are made on the
// mount it lies on now: beside the index when that is the same one, else in
// the marked folder inside the media folder. Looked at for each save, since
// a disk may be plugged in over the folder, taken out, or another put in
// its place while the library is open. When the media folder has no staging
// folder of the library's and none can be made, the save says why.
Result<FileMover> PhotoLibrary::moverForSave() {
    const std::string& media = mediaFolder();
    std::string staging = m_folder + "/" + kStagingFolderName;
    std::optional<Error> noStagingFolder;
    std::lock_guard lock(m_moverMutex);
    if (FileMover::sameMount(m_folder, media)) {
        std::error_code error;
        fs::create_directories(staging, error);
        if (error)
            return Error{ErrorKind::Io, "PhotoLibrary", error.value(),
                         "cannot make the photo library folder " + staging + ": " + error.message()};
    } else if (auto made = mediaStagingFolder(media); made.ok()) {
        staging = made.value();
    } else {
        staging.clear();
        noStagingFolder = made.error();
    }
    if (staging != m_mover.stagingFolder()) {
        if (noStagingFolder)
            logLine("photo library: %s", noStagingFolder->description.c_str());
        else
            logLine("photo library: saves into %s are staged in %s", media.c_str(), staging.c_str());
    }
    if (staging != m_mover.stagingFolder() || noStagingFolder)
        m_mover = FileMover(staging, m_faults, std::move(noStagingFolder));
    return m_mover;
}

std::optional<MediaFolderDisk::Filesystem> PhotoLibrary::recordedMount(MediaFolder::Root root) {
    if (!m_recordedMounts) {
        m_recordedMounts.emplace();
        const bool withFolders = hasColumn(*m_database, "media_mounts", "folder");
        const bool withDisksOver = hasColumn(*m_database, "media_mounts", "disk_over");
        auto select = m_database->prepare(std::string("SELECT root, mount_point, filesystem_type, ") +
                                          (withFolders ? "folder" : "''") + ", " +
                                          (withDisksOver ? "disk_over" : "''") + " FROM media_mounts");
        while (select.ok()) {
            auto row = select.value()->step();
            if (!row.ok() || row.value() == SqliteStatement::Step::Done)
                break;
            (*m_recordedMounts)[MediaFolder::Root(select.value()->integerColumn(0))] =
                MountRecord{MediaFolderDisk::Filesystem{select.value()->textColumn(1), select.value()->integerColumn(2)},
                            select.value()->textColumn(3), select.value()->textColumn(4)};
        }
    }
    const auto found = m_recordedMounts->find(root);
    // A record of another folder says nothing of this one: a folder named
    // since lies where it lies.
    if (found == m_recordedMounts->end() ||
        (!found->second.folder.empty() && found->second.folder != recordedFolder(root)))
        return std::nullopt;
    return found->second.mount;
}

std::string PhotoLibrary::recordedDiskOver(MediaFolder::Root root) {
    if (!recordedMount(root))
        return {};
    return m_recordedMounts->at(root).diskOver;
}

std::string PhotoLibrary::recordedFolder(MediaFolder::Root root) const {
    std::error_code error;
    fs::path folder = fs::absolute(m_media.path(root), error);
    folder = (error ? fs::path(m_media.path(root)) : folder).lexically_normal();
    return (folder.has_filename() ? folder : folder.parent_path()).string();
}

// On the queue, once the folder is taken for present where it lies.
void PhotoLibrary::recordMount(MediaFolder::Root root) {
    const auto now = MediaFolderDisk::Filesystem::of(m_media.path(root));
    if (!now)
        return;
    const std::string folder = recordedFolder(root);
    if (recordedMount(root) == now && m_recordedMounts->at(root).folder == folder &&
        m_recordedMounts->at(root).diskOver.empty())
        return;
    if (!recordedDiskOver(root).empty())
        logLine("photo library: the disk that was mounted over %s is not waited for any more", m_media.path(root).c_str());
    auto record = m_database->prepare("INSERT OR REPLACE INTO media_mounts(root, mount_point, filesystem_type, folder, "
                                      "disk_over) VALUES(?, ?, ?, ?, '')");
    if (!record.ok())
        return;
    record.value()->bindInteger(1, int64_t(root));
    record.value()->bindText(2, now->mountPoint);
    record.value()->bindInteger(3, now->type);
    record.value()->bindText(4, folder);
    if (record.value()->run().ok())
        (*m_recordedMounts)[root] = MountRecord{*now, folder, {}};
}

// On the queue, once a disk mounted over the folder itself is taken for
// present: the record of the filesystem below stays, and says the disk.
void PhotoLibrary::recordDiskOver(MediaFolder::Root root) {
    const auto now = MediaFolderDisk::Filesystem::of(m_media.path(root));
    if (!now || !recordedMount(root) || recordedDiskOver(root) == now->mountPoint)
        return;
    auto record = m_database->prepare("UPDATE media_mounts SET disk_over = ? WHERE root = ?");
    if (!record.ok())
        return;
    record.value()->bindText(1, now->mountPoint);
    record.value()->bindInteger(2, int64_t(root));
    if (record.value()->run().ok()) {
        m_recordedMounts->at(root).diskOver = now->mountPoint;
        logLine("photo library: a disk is mounted over %s; once unmounted, it is waited for while files of the "
                "folder's entries are not there",
                m_media.path(root).c_str());
    }
}

void PhotoLibrary::keepRecords(MediaFolder::Root root, const MediaFolderDisk::Decision& presence) {
    if (presence.recordsFilesystem)
        recordMount(root);
    else if (presence.recordsDiskOver)
        recordDiskOver(root);
}

void PhotoLibrary::waitForMediaSync() const {
    std::unique_lock lock(m_syncMutex);
    m_syncEnded.wait(lock, [this] { return !m_syncing; });
}

// Brings the media folders in line with the index: on the opening thread or
// the library's sync thread, never on its queue, which stays free for the
// calls of others meanwhile.
void PhotoLibrary::synchronize() {
    std::set<MediaFolder::Root> away;
    m_queue.sync([&] { away = dropRowsWithoutFiles(); });
    if (!m_stopping)
        indexFilesWithoutRows(away);
    std::lock_guard lock(m_syncMutex);
    m_syncing = false;
    m_syncEnded.notify_all();
}

// A row being placed whose file reached its place is committed; one whose
// file did not is dropped (its source never left where it was).
void PhotoLibrary::finishPlacements() {
    auto select = m_database->prepare("SELECT local_identifier, root, path FROM assets WHERE placing != 0");
    if (!select.ok())
        return;
    std::vector<std::pair<std::string, bool>> found;
    while (true) {
        auto row = select.value()->step();
        if (!row.ok() || row.value() == SqliteStatement::Step::Done)
            break;
        const auto root = MediaFolder::Root(select.value()->integerColumn(1));
        if (!rootIsThere(root))
            continue;  // whether its file was placed is known when the folder is back
        const auto file = m_media.resolve(root, select.value()->textColumn(2));
        found.emplace_back(select.value()->textColumn(0), file && exists(*file));
    }
    select.value().reset();
    for (const auto& [identifier, placed] : found) {
        if (placed) {
            if (commitRow(identifier).ok())
                logLine("photo library: a save cut short was finished (%s)", identifier.c_str());
        } else {
            dropRow(identifier);
            logLine("photo library: a save cut short was undone (%s)", identifier.c_str());
        }
    }
}

// The source of a move by copy goes once its row is committed; a process that
// died in between left it.
void PhotoLibrary::removeMovedSources() {
    auto select = m_database->prepare("SELECT local_identifier, source, source_identity FROM assets "
                                      "WHERE placing = 0 AND source != ''");
    auto clear = m_database->prepare("UPDATE assets SET source = '', source_identity = '' WHERE local_identifier = ?");
    if (!select.ok() || !clear.ok())
        return;
    std::vector<std::string> done;
    while (true) {
        auto row = select.value()->step();
        if (!row.ok() || row.value() == SqliteStatement::Step::Done)
            break;
        const std::string source = select.value()->textColumn(1);
        if (removeIfStill(source, select.value()->textColumn(2)))
            logLine("photo library: removed %s, moved into the library before a crash", source.c_str());
        done.push_back(select.value()->textColumn(0));
    }
    select.value().reset();
    for (const auto& identifier : done) {
        clear.value()->reset();
        clear.value()->bindText(1, identifier);
        (void)clear.value()->run();
    }
}

// A row whose file is gone is dropped, unless its folder is not there, or is
// away (MediaFolderDisk): a disk not mounted, a folder moved, not files
// deleted; its rows wait for it. So do the rows of a folder the library
// cannot tell from one emptied by hand (an index from before the record),
// until the folder holds files again.
std::set<MediaFolder::Root> PhotoLibrary::dropRowsWithoutFiles() {
    std::set<MediaFolder::Root> away;
    auto select = m_database->prepare("SELECT local_identifier, root, path FROM assets WHERE placing = 0");
    if (!select.ok())
        return away;
    struct RootRows {
        int64_t rows = 0;
        int64_t present = 0;
        std::vector<std::pair<std::string, std::string>> gone;  // identifier, file
    };
    // The media folder is looked at with rows or none: its filesystem is
    // recorded from the start.
    std::map<MediaFolder::Root, RootRows> roots{{MediaFolder::Root::media, {}}};
    std::map<MediaFolder::Root, bool> there;
    while (true) {
        auto row = select.value()->step();
        if (!row.ok() || row.value() == SqliteStatement::Step::Done)
            break;
        const auto root = MediaFolder::Root(select.value()->integerColumn(1));
        if (!there.count(root))
            there[root] = rootIsThere(root);
        RootRows& rows = roots[root];
        ++rows.rows;
        if (!there[root])
            continue;
        const std::string stored = select.value()->textColumn(2);
        const auto file = m_media.resolve(root, stored);
        if (!file || !exists(*file)) {
            rows.gone.emplace_back(select.value()->textColumn(0), file.value_or(stored));
            continue;
        }
        ++rows.present;
        // The partial copy of a download a killed process left beside it
        // (by our name for it: a file of someone else's stays).
        const std::string partial = downloadPath(*file);
        struct stat info {};
        if (::lstat(partial.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(partial.c_str()) == 0)
            logLine("photo library: removed %s, a download that never finished", partial.c_str());
    }
    select.value().reset();
    MediaFolderState state = rootIsThere(MediaFolder::Root::media) ? MediaFolderState::present : MediaFolderState::missing;
    MediaFolderDisk::Finding mediaFinding;
    PhotoLibraryChange change;
    for (const auto& [root, rows] : roots) {
        const std::string& folder = m_media.path(root);
        if (!there.count(root))
            there[root] = rootIsThere(root);
        const RowFiles files{rows.rows > 0, rows.present > 0, !rows.gone.empty()};
        if (!there[root]) {
            if (rows.rows > 0)
                logLine("photo library: %s is not there; its %lld entries are kept", folder.c_str(),
                        static_cast<long long>(rows.rows));
            if (root == MediaFolder::Root::media)
                mediaFinding = presenceOf(root, files);
            away.insert(root);
            continue;
        }
        const auto finding = presenceOf(root, files);
        if (root == MediaFolder::Root::media)
            mediaFinding = finding;
        const MediaFolderDisk::Decision& presence = finding.decision;
        keepRecords(root, presence);
        if (presence.state == MediaFolderDisk::State::diskOverAway) {
            logLine("photo library: the disk mounted over %s is not mounted; its %lld entries are kept (the files "
                    "saved in the folder before the disk are shown); nothing is saved there or indexed from there "
                    "until the disk is in",
                    folder.c_str(), static_cast<long long>(rows.rows));
            if (root == MediaFolder::Root::media)
                state = MediaFolderState::diskOverAway;
            away.insert(root);
            continue;
        }
        if (presence.state == MediaFolderDisk::State::away) {
            if (!finding.diskPlace.empty())
                logLine("photo library: %s holds none of its files (%lld entries), where a disk is mounted at %s, "
                        "and none is; nothing is saved there or indexed from there until the disk is in",
                        folder.c_str(), static_cast<long long>(rows.rows), finding.diskPlace.c_str());
            else
                logLine("photo library: %s holds none of its files (%lld entries), and lies on another filesystem "
                        "than it belongs on (%s); nothing is saved there or indexed from there until it is back",
                        folder.c_str(), static_cast<long long>(rows.rows),
                        recordedMount(root) ? recordedMount(root)->mountPoint.c_str() : "unknown");
            if (root == MediaFolder::Root::media)
                state = MediaFolderState::withoutItsFiles;
            away.insert(root);
            continue;
        }
        if (!finding.hiddenOn.empty()) {
            logLine("photo library: a filesystem is mounted over %s; the files of its entries saved before lie "
                    "hidden under it, on the filesystem at %s, and their entries are kept",
                    folder.c_str(), finding.hiddenOn.c_str());
            continue;
        }
        if (!presence.dropsRowsWithoutFiles) {
            if (!rows.gone.empty())
                logLine("photo library: %s holds none of the files of its %lld entries (deleted, or a disk not "
                        "connected?); they are kept until it holds files again",
                        folder.c_str(), static_cast<long long>(rows.rows));
            continue;
        }
        for (const auto& [identifier, file] : rows.gone) {
            dropRow(identifier);
            change.deleted.push_back(identifier);
            logLine("photo library: %s is gone; its entry %s is dropped", file.c_str(), identifier.c_str());
        }
    }
    setMediaFolderState(state, mediaFinding);
    if (!change.deleted.empty())
        notify(change);
    return away;
}

// A media file without a row (dropped into the folder, or placed by a process
// that died before its row was written) is indexed as the file says. The
// files are read here, off the queue; each row goes in on the queue, after a
// look that no save placed the file meanwhile (a save writes its row first).
void PhotoLibrary::indexFilesWithoutRows(const std::set<MediaFolder::Root>& away) {
    using Key = std::pair<int, std::string>;
    std::set<Key> indexed;
    std::map<Key, std::string> refused;
    m_queue.sync([&] {
        if (auto select = m_database->prepare("SELECT root, path FROM assets"); select.ok()) {
            while (true) {
                auto row = select.value()->step();
                if (!row.ok() || row.value() == SqliteStatement::Step::Done)
                    break;
                indexed.emplace(int(select.value()->integerColumn(0)), select.value()->textColumn(1));
            }
        }
        if (auto select = m_database->prepare("SELECT root, path, identity, reason FROM refused_files"); select.ok()) {
            while (true) {
                auto row = select.value()->step();
                if (!row.ok() || row.value() == SqliteStatement::Step::Done)
                    break;
                // A row without a reason matches no file: it is read again.
                refused[{int(select.value()->integerColumn(0)), select.value()->textColumn(1)}] =
                    select.value()->textColumn(3).empty() ? std::string() : select.value()->textColumn(2);
            }
        }
    });
    const bool sharedRoot = m_media.path(MediaFolder::Root::library) == m_media.path(MediaFolder::Root::media);
    // A folder away is not walked: what lies in its empty mount point is
    // not its files, and indexed would stand for them.
    std::vector<MediaFolder::Root> roots;
    if (!away.count(MediaFolder::Root::media))
        roots.push_back(MediaFolder::Root::media);
    if (!sharedRoot && !away.count(MediaFolder::Root::library))
        roots.push_back(MediaFolder::Root::library);
    std::set<Key> seen;
    std::set<int> walked;  // the roots walked to their end
    for (const MediaFolder::Root root : roots) {
        const fs::path base(m_media.path(root));
        std::error_code error;
        fs::recursive_directory_iterator walk(base, fs::directory_options::skip_permission_denied, error);
        if (!error && rootIsThere(root))
            walked.insert(int(root));
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (m_stopping)
                return;
            const std::string name = walk->path().filename().string();
            if (name.empty() || name.front() == '.') {  // hidden, and the staging folder
                std::error_code ignored;
                if (walk->is_directory(ignored))
                    walk.disable_recursion_pending();
                continue;
            }
            struct stat info {};
            if (::lstat(walk->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            const std::string relative = walk->path().lexically_relative(base).string();
            const Key key{int(root), relative};
            if (indexed.count(key) ||
                (root == MediaFolder::Root::media && sharedRoot && indexed.count({int(MediaFolder::Root::library), relative})))
                continue;
            seen.insert(key);
            if (auto known = refused.find(key); known != refused.end() && known->second == identityOf(info))
                continue;
            struct stat opened {};
            auto description = MediaInspector::inspectFile(walk->path().string(), &opened);
            if (!description.ok()) {
                logLine("photo library: %s is not taken in (%s)", walk->path().c_str(),
                        description.error().description.c_str());
                // Only what a file holds is remembered: one that could not be
                // read (a permission, an I/O error) is read again at the next
                // sync, since fixing that changes neither its size nor its time.
                if (description.error().kind != ErrorKind::InvalidInput)
                    continue;
                m_queue.sync([&] {
                    auto remember = m_database->prepare(
                        "INSERT OR REPLACE INTO refused_files(root, path, identity, reason) VALUES(?, ?, ?, ?)");
                    if (!remember.ok())
                        return;
                    remember.value()->bindInteger(1, int64_t(root));
                    remember.value()->bindText(2, relative);
                    remember.value()->bindText(3, identityOf(opened.st_ino ? opened : info));
                    const std::string& reason = description.error().description;
                    remember.value()->bindText(4, reason.empty() ? std::string("not a photo or a movie") : reason);
                    (void)remember.value()->run();
                });
                continue;
            }
            PhotoAssetRecord record;
            record.localIdentifier = newLocalIdentifier();
            record.mediaType = description.value().mediaType;
            record.mediaSubtypes = description.value().mediaSubtypes;
            record.creationDateMs = int64_t(opened.st_mtim.tv_sec) * 1000 + opened.st_mtim.tv_nsec / 1000000;
            record.pixelWidth = description.value().pixelWidth;
            record.pixelHeight = description.value().pixelHeight;
            record.durationMs = description.value().durationMs;
            record.originalFilename = name;
            record.byteSize = int64_t(opened.st_size);
            m_queue.sync([&] {
                auto present = m_database->prepare("SELECT 1 FROM assets WHERE root = ? AND path = ?");
                if (!present.ok())
                    return;
                present.value()->bindInteger(1, int64_t(root));
                present.value()->bindText(2, relative);
                if (auto step = present.value()->step(); !step.ok() || step.value() == SqliteStatement::Step::Row)
                    return;
                present.value().reset();
                if (!insertRow(record, root, relative, nullptr, std::nullopt).ok())
                    return;
                seen.erase(key);  // indexed now: no longer remembered as refused
                logLine("photo library: indexed %s, found without an entry", walk->path().c_str());
                PhotoLibraryChange change;
                change.inserted.push_back(record.localIdentifier);
                notify(change);
            });
        }
        if (error)
            walked.erase(int(root));
    }
    // What was refused and is no longer there (or is indexed now) is
    // forgotten; a folder away or not walked to its end forgets nothing.
    m_queue.sync([&] {
        auto forget = m_database->prepare("DELETE FROM refused_files WHERE root = ? AND path = ?");
        if (!forget.ok())
            return;
        for (const auto& [key, identity] : refused) {
            if (seen.count(key) || !walked.count(key.first))
                continue;
            forget.value()->reset();
            forget.value()->bindInteger(1, key.first);
            forget.value()->bindText(2, key.second);
            (void)forget.value()->run();
        }
    });
}

std::string PhotoLibrary::downloadPath(const std::string& assetPath) {
    const fs::path path(assetPath);
    return (path.parent_path() / ("." + path.filename().string() + kDownloadSuffix)).string();
}

std::string PhotoLibrary::defaultFolder() {
    std::string base;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome)
        base = dataHome;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = "/tmp";
    return base + "/LumoStereoShooter/PhotoLibrary";
}

Result<std::shared_ptr<PhotoLibrary>> PhotoLibrary::shared() {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    if (state.library)
        return state.library;
    Options options;
    if (state.options)
        options = *state.options;
    else
        options.syncInBackground = true;  // the application's library: its window never waits for the folder
    if (options.folder.empty())
        options.folder = defaultFolder();
    if (options.mediaFolder.empty())
        options.mediaFolder = state.defaultMediaFolder;
    auto opened = open(std::move(options));
    if (!opened.ok())
        return opened.error();
    state.library = opened.value();
    if (state.syncStopped)
        state.library->stopMediaSync();
    if (state.closing && state.library->m_lock)
        state.library->m_lock->markClosing();
    return state.library;
}

std::string PhotoLibrary::sharedFolder() {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    if (state.options && !state.options->folder.empty())
        return state.options->folder;
    return defaultFolder();
}

void PhotoLibrary::stopMediaSync() {
    m_stopping = true;
}

void PhotoLibrary::stopSharedMediaSync() {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.syncStopped = true;
    if (state.library)
        state.library->stopMediaSync();
}

void PhotoLibrary::markSharedClosing() {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.closing = true;
    if (state.library && state.library->m_lock)
        state.library->m_lock->markClosing();
}

bool PhotoLibrary::isHeldClosing(const Error& error) {
    return LibraryLock::heldClosing(error);
}

void PhotoLibrary::setSharedOptions(Options options) {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.options = std::move(options);
    state.library.reset();
    state.syncStopped = false;
    state.closing = false;
}

void PhotoLibrary::setDefaultMediaFolder(std::string folder) {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.defaultMediaFolder = std::move(folder);
}

void PhotoLibrary::setOpeningHook(std::function<void()> hook) {
    std::lock_guard lock(openingHook().mutex);
    openingHook().hook = std::move(hook);
}

void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.library = std::move(library);
}

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus(PhotoAccessLevel level) const {
    std::lock_guard lock(m_authorizationMutex);
    return m_authorization ? m_authorization->status(level) : PhotoAuthorizationStatus::authorized;
}

void PhotoLibrary::requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler) {
    std::shared_ptr<PhotoLibraryAuthorization> authorization;
    {
        std::lock_guard lock(m_authorizationMutex);
        authorization = m_authorization;
    }
    if (!authorization) {
        if (handler)
            handler(PhotoAuthorizationStatus::authorized);
        return;
    }
    authorization->request(level, std::move(handler));
}

void PhotoLibrary::setAuthorization(std::shared_ptr<PhotoLibraryAuthorization> authorization) {
    std::lock_guard lock(m_authorizationMutex);
    m_authorization = std::move(authorization);
}


void PhotoLibrary::dieAt(SaveStep step) const {
    if (m_faults.atStep)
        m_faults.atStep(int(step));
    if (m_faults.dieAtStep == int(step))
        ::raise(SIGKILL);
}

std::string PhotoLibrary::columns() const {
    return std::string(kColumns) + (m_olderLayout ? ", 1" : ", root");
}

PhotoAssetRecord PhotoLibrary::readRecord(const SqliteStatement& row) const {
    PhotoAssetRecord record;
    record.localIdentifier = row.textColumn(0);
    record.mediaType = static_cast<PhotoMediaType>(row.integerColumn(1));
    record.mediaSubtypes = uint32_t(row.integerColumn(2));
    record.creationDateMs = row.integerColumn(3);
    if (!row.isNull(4) && !row.isNull(5))
        record.location = GeoLocation{row.doubleColumn(4), row.doubleColumn(5), row.optionalDoubleColumn(6)};
    record.favorite = row.integerColumn(7) != 0;
    record.pixelWidth = int(row.integerColumn(8));
    record.pixelHeight = int(row.integerColumn(9));
    record.durationMs = row.integerColumn(10);
    record.originalFilename = row.textColumn(11);
    record.byteSize = row.integerColumn(12);
    const auto root = MediaFolder::Root(row.integerColumn(15));
    std::string stored = row.textColumn(13);
    if (m_olderLayout)
        stored = MediaFolder::relativeOfOlderPath(stored);
    if (staysInside(stored)) {
        const std::string& base = m_media.path(root);
        record.path.reserve(base.size() + 1 + stored.size());
        record.path = base;
        if (!base.empty() && base.back() != '/')
            record.path += '/';
        record.path += stored;
    }
    record.notLocal = row.integerColumn(14) != 0;
    return record;
}

Result<std::string> PhotoLibrary::createAsset(const AssetCreationRequest& request) {
    if (request.resourceType != AssetResourceType::photo && request.resourceType != AssetResourceType::video)
        return invalid("an asset is made from a photo or a video resource");
    const PhotoMediaType wanted =
        request.resourceType == AssetResourceType::photo ? PhotoMediaType::image : PhotoMediaType::video;
    if (m_readOnly)
        return Error{ErrorKind::Io, "PhotoLibrary", EROFS, "the photo library " + m_folder + " is read-only"};
    // What was seen, and, where a disk is missing, what the user can do.
    auto noDisk = [this] {
        const std::string place = mediaFolderDiskPlace();
        if (place.empty())
            return std::string();
        return (place == recordedFolder(MediaFolder::Root::media) ? ", where a disk is normally mounted"
                                                                  : ", on a disk normally mounted at " + place) +
               ", and none is: plug the disk in, or choose another folder";
    };
    auto withoutItsFiles = [&] {
        if (mediaFolderState() == MediaFolderState::diskOverAway)
            return Error{ErrorKind::Io, "PhotoLibrary", ENOENT,
                         "the disk mounted over the photo library's media folder " + mediaFolder() +
                             ", which holds the photos and movies saved onto it, is not mounted: plug the disk in, or "
                             "choose another folder"};
        const std::string why = noDisk();
        return Error{ErrorKind::Io, "PhotoLibrary", ENOENT,
                     "the photo library's media folder " + mediaFolder() + " holds none of its photos and movies" +
                         (why.empty() ? " (a disk not connected?)" : why)};
    };
    MediaFolderState state = MediaFolderState::unset;
    m_queue.sync([&] { state = m_database ? mediaFolderNow() : MediaFolderState::unset; });
    if (state == MediaFolderState::unset)
        return closedIndex();
    if (state == MediaFolderState::missing)
        return Error{ErrorKind::Io, "PhotoLibrary", ENOENT,
                     "the photo library's media folder " + mediaFolder() + " is not there" + noDisk()};
    if (state != MediaFolderState::present)
        return withoutItsFiles();
    // Said as it is, before anything is copied: a rename into a read-only
    // mount would fail with other words.
    if (const int refusal = mediaFolderRefusal(mediaFolder()); refusal != 0)
        return readOnlyMediaFolder(mediaFolder(), refusal);
    auto chosen = moverForSave();
    if (!chosen.ok())
        return chosen.error();
    FileMover& mover = chosen.value();

    // The bytes of a data request are staged first, so both roads inspect a file.
    std::string source;
    std::string staged;  // a file of ours in the staging folder
    if (request.filePath) {
        source = *request.filePath;
    } else if (request.data) {
        auto written = mover.stage(*request.data);
        if (!written.ok())
            return written.error();
        source = staged = written.value();
    } else {
        return invalid("there is neither a file nor data to add");
    }
    auto dropStaged = [&] {
        if (!staged.empty())
            ::unlink(staged.c_str());
    };

    struct stat info {};
    auto description = MediaInspector::inspectFile(source, &info);
    if (!description.ok()) {
        dropStaged();
        return description.error();
    }
    if (description.value().mediaType != wanted) {
        dropStaged();
        return invalid(wanted == PhotoMediaType::image ? "the file is not a photo" : "the file is not a movie");
    }
    PhotoAssetRecord record;
    record.localIdentifier = newLocalIdentifier();
    record.mediaType = wanted;
    record.mediaSubtypes = description.value().mediaSubtypes;
    record.creationDateMs = request.creationDateMs.value_or(nowMs());
    record.location = request.location;
    record.favorite = request.favorite;
    record.pixelWidth = description.value().pixelWidth;
    record.pixelHeight = description.value().pixelHeight;
    record.durationMs = description.value().durationMs;
    record.originalFilename = staged.empty() ? fs::path(source).filename().string() : std::string();
    record.byteSize = int64_t(info.st_size);
    record.notLocal = request.notLocal;

    // The file's own name, with an extension when it has none.
    std::string name = request.fileName.value_or(record.originalFilename);
    const std::string extension = "." + description.value().fileExtension;
    if (!name.empty() && !fs::path(name).has_extension())
        name += extension;
    const std::string fileName = m_media.reserve(name, timeName(record.creationDateMs) + extension);
    const std::string destination = mediaFolder() + "/" + fileName;

    // A rename the kernel refuses across mounts (one it could not tell
    // apart beforehand) is made again as a copy.
    bool byRename = staged.empty() && request.shouldMoveFile && mover.renames(source, info);
    Placement placement;
    Status saved;
    for (;;) {
        placement = {};
        if (staged.empty() && !byRename) {
            auto copied = mover.stageCopy(source);
            if (!copied.ok()) {
                m_media.release(fileName);
                return copied.error();
            }
            staged = placement.staged = copied.value();
            if (request.shouldMoveFile) {
                placement.source = source;
                placement.sourceIdentity = identityOf(info);
            }
        } else {
            placement.staged = byRename ? source : staged;
        }
        dieAt(SaveStep::staged);

        // What the staged copy is, to tell it from a file put in its place
        // once its disk is back, should it have to stay there for a while.
        std::string stagedIdentity;
        if (struct stat stagedInfo {}; !staged.empty() && ::lstat(staged.c_str(), &stagedInfo) == 0)
            stagedIdentity = identityOf(stagedInfo);

        // The row, the rename and the commit in one turn of the queue, taken
        // on this thread when the queue is idle: a rename is quick, and the
        // caller waits for the queue once at most.
        bool crossed = false;
        m_queue.syncOnCaller([&] {
            auto undo = [&](const Error& error) {
                dropRow(record.localIdentifier);
                dropStaged();
                saved = error;
            };
            // Looked at again in the turn that places the file: the disk may
            // have gone while the file was copied.
            if (mediaFolderNow() != MediaFolderState::present)
                return undo(withoutItsFiles());
            if (auto journalled = insertRow(record, MediaFolder::Root::media, fileName, &placement, request.origin);
                !journalled.ok())
                return undo(journalled.error());
            dieAt(SaveStep::journalled);

            if (auto placed = mover.rename(placement.staged, destination); !placed.ok()) {
                crossed = placed.error().code == EXDEV;
                const bool stagedThere = !staged.empty() && exists(staged);
                undo(placed.error());
                // A staged copy that is out of reach (on a disk taken out
                // since the look above) goes once the folder is back.
                if (!staged.empty() && !stagedThere && !stagedIdentity.empty())
                    m_strandedCopies.emplace_back(staged, stagedIdentity);
                // The folder was taken for present a moment ago: a placing
                // that fails may mean it has gone since. Looked at again, so
                // that its state, and whoever waits for it to come back,
                // follow.
                mediaFolderNow();
                return;
            }
            dieAt(SaveStep::placed);

            if (auto committed = commitRow(record.localIdentifier); !committed.ok()) {
                // Back where it came from: to the caller's file, or out of the library.
                if (byRename) {
                    if (auto back = mover.rename(destination, source); !back.ok()) {
                        saved = Error{committed.error().kind, committed.error().domain, committed.error().code,
                                      committed.error().description + "; " + back.error().description +
                                          " (it stays at " + destination + ")"};
                        return;
                    }
                } else {
                    ::unlink(destination.c_str());
                }
                return undo(committed.error());
            }
            PhotoLibraryChange change;
            change.inserted.push_back(record.localIdentifier);
            notify(change);
        });
        if (!crossed || !byRename)
            break;
        logLine("photo library: %s cannot be renamed into %s; it is copied", source.c_str(), mediaFolder().c_str());
        byRename = false;
    }
    m_media.release(fileName);
    if (!saved.ok())
        return saved.error();
    dieAt(SaveStep::committed);

    if (!placement.source.empty()) {
        ::unlink(placement.source.c_str());
        dieAt(SaveStep::sourceRemoved);
        m_queue.sync([&] {
            auto clear = m_database->prepare(
                "UPDATE assets SET source = '', source_identity = '' WHERE local_identifier = ?");
            if (clear.ok()) {
                clear.value()->bindText(1, record.localIdentifier);
                (void)clear.value()->run();
            }
        });
    }
    return record.localIdentifier;
}

Status PhotoLibrary::insertRow(const PhotoAssetRecord& record, MediaFolder::Root root, const std::string& relative,
                               const Placement* placement, const std::optional<std::string>& origin) {
    static const std::string sql = std::string("INSERT INTO assets(") + kColumns + ", " + kPlacementColumns +
                                   ", origin) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    auto prepared = preparedOnce(m_insert, sql);
    if (!prepared.ok())
        return prepared.error();
    SqliteStatement& statement = *prepared.value();
    statement.bindText(1, record.localIdentifier);
    statement.bindInteger(2, int64_t(record.mediaType));
    statement.bindInteger(3, record.mediaSubtypes);
    statement.bindInteger(4, record.creationDateMs);
    statement.bindOptionalDouble(5, record.location ? std::optional(record.location->latitude) : std::nullopt);
    statement.bindOptionalDouble(6, record.location ? std::optional(record.location->longitude) : std::nullopt);
    statement.bindOptionalDouble(7, record.location ? record.location->altitudeMeters : std::nullopt);
    statement.bindInteger(8, record.favorite ? 1 : 0);
    statement.bindInteger(9, record.pixelWidth);
    statement.bindInteger(10, record.pixelHeight);
    statement.bindInteger(11, record.durationMs);
    statement.bindText(12, record.originalFilename);
    statement.bindInteger(13, record.byteSize);
    statement.bindText(14, relative);
    statement.bindInteger(15, record.notLocal ? 1 : 0);
    statement.bindInteger(16, int64_t(root));
    statement.bindInteger(17, placement ? 1 : 0);
    statement.bindText(18, placement ? placement->staged : std::string());
    statement.bindText(19, placement ? placement->source : std::string());
    statement.bindText(20, placement ? placement->sourceIdentity : std::string());
    statement.bindText(21, origin.value_or(std::string()));
    const Status inserted = statement.run();
    statement.reset();
    return inserted;
}

Status PhotoLibrary::commitRow(const std::string& localIdentifier) {
    static const std::string sql = "UPDATE assets SET placing = 0, staged = '' WHERE local_identifier = ?";
    auto prepared = preparedOnce(m_commit, sql);
    if (!prepared.ok())
        return prepared.error();
    SqliteStatement& statement = *prepared.value();
    statement.bindText(1, localIdentifier);
    const Status committed = statement.run();
    statement.reset();
    return committed;
}

Result<SqliteStatement*> PhotoLibrary::preparedOnce(std::unique_ptr<SqliteStatement>& slot, const std::string& sql) {
    if (!m_database)
        return closedIndex();
    if (!slot) {
        auto statement = m_database->prepare(sql);
        if (!statement.ok())
            return statement.error();
        slot = std::move(statement.value());
    }
    slot->reset();
    return slot.get();
}

void PhotoLibrary::dropRow(const std::string& localIdentifier) {
    if (!m_database)
        return;
    auto remove = m_database->prepare("DELETE FROM assets WHERE local_identifier = ?");
    if (!remove.ok())
        return;
    remove.value()->bindText(1, localIdentifier);
    (void)remove.value()->run();
}

Result<std::vector<std::string>> PhotoLibrary::deleteAssets(const std::vector<std::string>& localIdentifiers) {
    Result<std::vector<std::string>> result = std::vector<std::string>{};
    // The files go after the rows. Until they are gone the index lists them,
    // with what each file was, so that opening finishes what a dead process
    // left: no deleted asset comes back, and no file put there since goes.
    struct Removal {
        MediaFolder::Root root;
        std::string stored;
        std::optional<std::string> file;  // inside the media folders
    };
    std::vector<Removal> files;
    m_queue.sync([&] {
        if (!m_database) {
            result = closedIndex();
            return;
        }
        std::vector<std::string> removed;
        auto run = [&]() -> Status {
            if (auto status = m_database->exec("BEGIN IMMEDIATE"); !status.ok())
                return status;
            auto find = m_database->prepare("SELECT root, path FROM assets WHERE local_identifier = ? AND placing = 0");
            auto remove = m_database->prepare("DELETE FROM assets WHERE local_identifier = ?");
            auto journal = m_database->prepare("INSERT INTO removals(root, path, identity) VALUES(?, ?, ?)");
            if (!find.ok())
                return find.error();
            if (!remove.ok())
                return remove.error();
            if (!journal.ok())
                return journal.error();
            for (const auto& identifier : localIdentifiers) {
                find.value()->reset();
                find.value()->bindText(1, identifier);
                auto step = find.value()->step();
                if (!step.ok())
                    return step.error();
                if (step.value() != SqliteStatement::Step::Row)
                    continue;
                Removal removal{MediaFolder::Root(find.value()->integerColumn(0)), find.value()->textColumn(1), {}};
                removal.file = m_media.resolve(removal.root, removal.stored);
                struct stat info {};
                if (removal.file && ::lstat(removal.file->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                    journal.value()->reset();
                    journal.value()->bindInteger(1, int64_t(removal.root));
                    journal.value()->bindText(2, removal.stored);
                    journal.value()->bindText(3, identityOf(info));
                    if (auto status = journal.value()->run(); !status.ok())
                        return status;
                }
                files.push_back(std::move(removal));
                remove.value()->reset();
                remove.value()->bindText(1, identifier);
                if (auto status = remove.value()->run(); !status.ok())
                    return status;
                removed.push_back(identifier);
            }
            find.value()->reset();
            return m_database->exec("COMMIT");
        };
        if (auto status = run(); !status.ok()) {
            (void)m_database->exec("ROLLBACK");
            files.clear();
            result = status.error();
            return;
        }
        result = removed;
        if (!removed.empty()) {
            PhotoLibraryChange change;
            change.deleted = removed;
            notify(change);
        }
    });
    if (files.empty())
        return result;
    if (m_faults.dieAtDeleteStep == int(DeleteStep::rowsRemoved))
        ::raise(SIGKILL);
    for (const auto& removal : files) {
        // Only ever a file inside the media folders, whatever the index says.
        if (removal.file)
            ::unlink(removal.file->c_str());
        else
            logLine("photo library: not removing %s, which is outside %s", removal.stored.c_str(),
                    m_media.path(removal.root).c_str());
    }
    std::vector<std::pair<MediaFolder::Root, std::string>> removed;
    for (const auto& removal : files)
        removed.emplace_back(removal.root, removal.stored);
    m_queue.sync([&] {
        if (m_database)
            clearRemovals(removed);
    });
    return result;
}

void PhotoLibrary::clearRemovals(const std::vector<std::pair<MediaFolder::Root, std::string>>& files) {
    auto clear = m_database->prepare("DELETE FROM removals WHERE root = ? AND path = ?");
    if (!clear.ok())
        return;
    for (const auto& [root, stored] : files) {
        clear.value()->reset();
        clear.value()->bindInteger(1, int64_t(root));
        clear.value()->bindText(2, stored);
        (void)clear.value()->run();
    }
}

// The files of rows deleted by a process that died before it removed them:
// each goes while it is still the file the row had (a file put there since
// is someone's new one, and is indexed as such).
void PhotoLibrary::finishRemovals() {
    auto select = m_database->prepare("SELECT root, path, identity FROM removals");
    if (!select.ok())
        return;
    std::vector<std::pair<MediaFolder::Root, std::string>> done;
    while (true) {
        auto row = select.value()->step();
        if (!row.ok() || row.value() == SqliteStatement::Step::Done)
            break;
        const auto root = MediaFolder::Root(select.value()->integerColumn(0));
        // A folder that is not there (an unmounted disk) is looked at again next time.
        if (!rootIsThere(root))
            continue;
        const std::string stored = select.value()->textColumn(1);
        const auto file = m_media.resolve(root, stored);
        if (file && removeIfStill(*file, select.value()->textColumn(2)))
            logLine("photo library: removed %s, deleted from the library before a crash", file->c_str());
        done.emplace_back(root, stored);
    }
    select.value().reset();
    clearRemovals(done);
}

Result<std::optional<std::string>> PhotoLibrary::assetMadeFrom(const std::string& origin) const {
    Result<std::optional<std::string>> result = std::optional<std::string>{};
    if (origin.empty())
        return result;
    m_queue.sync([&] {
        if (!m_database) {
            result = closedIndex();
            return;
        }
        if (m_withoutOrigins)
            return;
        auto select = m_database->prepare(std::string("SELECT local_identifier FROM assets WHERE origin = ?") +
                                          (m_olderLayout ? "" : " AND placing = 0") + " LIMIT 1");
        if (!select.ok()) {
            result = select.error();
            return;
        }
        select.value()->bindText(1, origin);
        auto step = select.value()->step();
        if (!step.ok()) {
            result = step.error();
            return;
        }
        if (step.value() == SqliteStatement::Step::Row)
            result = std::optional<std::string>(select.value()->textColumn(0));
    });
    return result;
}

Status PhotoLibrary::setFavorite(const std::string& localIdentifier, bool favorite) {
    return updateFlag(localIdentifier, "favorite", favorite);
}

Status PhotoLibrary::setNotLocal(const std::string& localIdentifier, bool notLocal) {
    return updateFlag(localIdentifier, "not_local", notLocal);
}

Status PhotoLibrary::updateFlag(const std::string& localIdentifier, const char* column, bool value) {
    Status result;
    m_queue.sync([&] {
        if (!m_database) {
            result = closedIndex();
            return;
        }
        // `column` is one of the two names above, never a caller's text.
        auto update = m_database->prepare(std::string("UPDATE assets SET ") + column +
                                          " = ? WHERE local_identifier = ? AND " + column + " != ?");
        if (!update.ok()) {
            result = update.error();
            return;
        }
        update.value()->bindInteger(1, value ? 1 : 0);
        update.value()->bindText(2, localIdentifier);
        update.value()->bindInteger(3, value ? 1 : 0);
        if (auto status = update.value()->run(); !status.ok()) {
            result = status;
            return;
        }
        if (m_database->changes() > 0) {
            PhotoLibraryChange change;
            change.changed.push_back(localIdentifier);
            notify(change);
        }
    });
    return result;
}

Result<std::vector<PhotoAssetRecord>> PhotoLibrary::fetchAssets(const PhotoFetchOptions& options) const {
    Result<std::vector<PhotoAssetRecord>> result = std::vector<PhotoAssetRecord>{};
    if (options.localIdentifiers && options.localIdentifiers->empty())
        return result;
    m_queue.sync([&] {
        if (!m_database) {
            result = closedIndex();
            return;
        }
        auto run = [&]() -> Result<std::vector<PhotoAssetRecord>> {
            if (options.localIdentifiers) {
                if (auto status = m_database->exec("DELETE FROM temp.wanted"); !status.ok())
                    return status.error();
                auto insert = m_database->prepare("INSERT OR IGNORE INTO temp.wanted(id) VALUES(?)");
                if (!insert.ok())
                    return insert.error();
                for (const auto& identifier : *options.localIdentifiers) {
                    insert.value()->reset();
                    insert.value()->bindText(1, identifier);
                    if (auto status = insert.value()->run(); !status.ok())
                        return status.error();
                }
            }
            const FetchClause clause = fetchClause(options, true, m_olderLayout);
            auto select = m_database->prepare("SELECT " + columns() + " FROM assets" + clause.sql);
            if (!select.ok())
                return select.error();
            for (size_t i = 0; i < clause.integers.size(); ++i)
                select.value()->bindInteger(int(i + 1), clause.integers[i]);
            std::vector<PhotoAssetRecord> records;
            for (;;) {
                auto step = select.value()->step();
                if (!step.ok())
                    return step.error();
                if (step.value() == SqliteStatement::Step::Done)
                    break;
                records.push_back(readRecord(*select.value()));
            }
            return records;
        };
        result = run();
    });
    return result;
}

Result<int64_t> PhotoLibrary::countAssets(const PhotoFetchOptions& options) const {
    if (options.localIdentifiers) {
        auto records = fetchAssets(options);
        if (!records.ok())
            return records.error();
        return int64_t(records.value().size());
    }
    Result<int64_t> result = int64_t(0);
    m_queue.sync([&] {
        if (!m_database) {
            result = closedIndex();
            return;
        }
        const FetchClause clause = fetchClause(options, false, m_olderLayout);
        auto select = m_database->prepare("SELECT COUNT(*) FROM assets" + clause.sql);
        if (!select.ok()) {
            result = select.error();
            return;
        }
        for (size_t i = 0; i < clause.integers.size(); ++i)
            select.value()->bindInteger(int(i + 1), clause.integers[i]);
        auto step = select.value()->step();
        if (!step.ok()) {
            result = step.error();
            return;
        }
        int64_t count = select.value()->integerColumn(0);
        if (options.fetchLimit && *options.fetchLimit > 0)
            count = std::min<int64_t>(count, *options.fetchLimit);
        result = count;
    });
    return result;
}

uint64_t PhotoLibrary::addChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(m_observerMutex);
    const uint64_t token = m_nextObserverToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void PhotoLibrary::removeChangeObserver(uint64_t token) {
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(token);
}

void PhotoLibrary::notify(const PhotoLibraryChange& change) {
    std::vector<ChangeObserver> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (const auto& [token, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const auto& observer : observers)
        observer(change);
}

}  // namespace lumo
