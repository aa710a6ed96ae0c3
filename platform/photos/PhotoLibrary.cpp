#include "photos/PhotoLibrary.h"

#include "photos/MediaInspector.h"
#include "photos/SqliteDatabase.h"
#include "photos/SqliteStatement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace lumo {
namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kColumns =
    "local_identifier, media_type, media_subtypes, creation_date_ms, latitude, longitude, altitude, favorite, "
    "pixel_width, pixel_height, duration_ms, original_filename, byte_size, path, not_local";

std::string newLocalIdentifier() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    uint64_t high = 0;
    uint64_t low = 0;
    {
        std::lock_guard lock(mutex);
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

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Error invalid(const std::string& what) { return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, what}; }

PhotoAssetRecord readRecord(const SqliteStatement& row) {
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
    record.path = row.textColumn(13);
    record.notLocal = row.integerColumn(14) != 0;
    return record;
}

// The WHERE and ORDER BY of a fetch, with its parameters bound in order.
struct FetchClause {
    std::string sql;
    std::vector<int64_t> integers;
};

FetchClause fetchClause(const PhotoFetchOptions& options, bool withOrder) {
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
};

SharedState& sharedState() {
    static SharedState state;
    return state;
}

}  // namespace

PhotoLibrary::PhotoLibrary(Options options)
    : m_folder(std::move(options.folder)),
      m_readOnly(options.readOnly),
      m_mover(m_folder + "/" + kStagingFolderName, options.faults),
      m_authorization(std::move(options.authorization)),
      m_queue("com.LumoStereoShooter.photoLibrary") {}

PhotoLibrary::~PhotoLibrary() {
    m_queue.sync([this] {
        m_insert.reset();
        m_database.reset();
    });
}

Result<std::shared_ptr<PhotoLibrary>> PhotoLibrary::open(Options options) {
    if (options.folder.empty())
        return invalid("the photo library needs a folder");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(options.folder) / kMediaFolderName, error);
    if (!error)
        std::filesystem::create_directories(std::filesystem::path(options.folder) / kStagingFolderName, error);
    if (error)
        return Error{ErrorKind::Io, "PhotoLibrary", error.value(),
                     "cannot make the photo library folder " + options.folder + ": " + error.message()};
    std::shared_ptr<PhotoLibrary> library(new PhotoLibrary(std::move(options)));
    Status opened;
    library->m_queue.sync([&] { opened = library->openIndex(); });
    if (!opened.ok())
        return opened.error();
    // Leftovers of a copy that never finished.
    for (const auto& entry : std::filesystem::directory_iterator(library->m_folder + "/" + kStagingFolderName, error))
        std::filesystem::remove(entry.path(), error);
    return library;
}

Status PhotoLibrary::openIndex() {
    auto database = SqliteDatabase::open(m_folder + "/" + kIndexFileName,
                                         m_readOnly ? SqliteDatabase::OpenMode::ReadOnly
                                                    : SqliteDatabase::OpenMode::ReadWriteCreate);
    if (!database.ok())
        return database.error();
    m_database = std::move(database.value());
    if (!m_readOnly) {
        if (auto status = m_database->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !status.ok())
            return status;
    }
    if (auto status = m_database->exec("PRAGMA temp_store=MEMORY; "
                                       "CREATE TEMP TABLE IF NOT EXISTS wanted(id TEXT PRIMARY KEY) WITHOUT ROWID;");
        !status.ok())
        return status;
    return migrate();
}

Status PhotoLibrary::migrate() {
    auto version = m_database->prepare("PRAGMA user_version");
    if (!version.ok())
        return version.error();
    auto step = version.value()->step();
    if (!step.ok())
        return step.error();
    const int64_t current = version.value()->integerColumn(0);
    if (current == kSchemaVersion)
        return {};
    if (current > kSchemaVersion)
        return invalid("the photo library index is newer than this program");
    if (m_readOnly)
        return Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index has no tables and cannot be written"};
    return m_database->exec(
        "BEGIN IMMEDIATE;"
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
        "CREATE INDEX assets_by_date ON assets(creation_date_ms);"
        "PRAGMA user_version = 1;"
        "COMMIT;");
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
    Options options = state.options.value_or(Options{});
    if (options.folder.empty())
        options.folder = defaultFolder();
    auto opened = open(std::move(options));
    if (!opened.ok())
        return opened.error();
    state.library = opened.value();
    return state.library;
}

void PhotoLibrary::setSharedOptions(Options options) {
    auto& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.options = std::move(options);
    state.library.reset();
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

std::string PhotoLibrary::mediaPathFor(const std::string& localIdentifier, const std::string& extension) const {
    const std::string uuid = localIdentifier.substr(0, localIdentifier.find('/'));
    const std::string bucket = m_folder + "/" + kMediaFolderName + "/" + uuid.substr(0, 2);
    std::lock_guard lock(m_bucketMutex);
    if (!m_buckets.count(bucket)) {
        std::error_code error;
        std::filesystem::create_directories(bucket, error);
        if (!error)
            m_buckets.insert(bucket);
    }
    return bucket + "/" + uuid + "." + extension;
}

Result<std::string> PhotoLibrary::createAsset(const AssetCreationRequest& request) {
    if (request.resourceType != AssetResourceType::photo && request.resourceType != AssetResourceType::video)
        return invalid("an asset is made from a photo or a video resource");
    const PhotoMediaType wanted =
        request.resourceType == AssetResourceType::photo ? PhotoMediaType::image : PhotoMediaType::video;

    // The bytes of a data request are staged first, so both roads inspect a file.
    std::string source;
    bool move = request.shouldMoveFile;
    bool fromData = false;
    if (request.filePath) {
        source = *request.filePath;
    } else if (request.data) {
        auto staged = m_mover.stage(*request.data);
        if (!staged.ok())
            return staged.error();
        source = staged.value();
        move = true;
        fromData = true;
    } else {
        return invalid("there is neither a file nor data to add");
    }
    auto dropStaged = [&] {
        if (fromData)
            ::unlink(source.c_str());
    };

    auto description = MediaInspector::inspectFile(source);
    if (!description.ok()) {
        dropStaged();
        return description.error();
    }
    if (description.value().mediaType != wanted) {
        dropStaged();
        return invalid(wanted == PhotoMediaType::image ? "the file is not a photo" : "the file is not a movie");
    }
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        dropStaged();
        return Error{ErrorKind::Io, "PhotoLibrary", errno, "cannot read " + source};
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
    record.originalFilename = fromData ? std::string() : std::filesystem::path(source).filename().string();
    record.byteSize = int64_t(info.st_size);
    record.notLocal = request.notLocal;
    record.path = mediaPathFor(record.localIdentifier, description.value().fileExtension);

    auto placement = m_mover.place(source, record.path, move);
    if (!placement.ok()) {
        dropStaged();
        return placement.error();
    }
    const std::string destination = record.path;
    auto inserted = insertRow(std::move(record));
    if (!inserted.ok()) {
        if (fromData)
            ::unlink(destination.c_str());
        else if (auto undone = m_mover.rollback(placement.value(), source, destination); !undone.ok())
            return Error{inserted.error().kind, inserted.error().domain, inserted.error().code,
                         inserted.error().description + "; " + undone.error().description + " (it stays at " +
                             destination + ")"};
        return inserted.error();
    }
    m_mover.finish(placement.value(), source, move);
    return inserted;
}

Result<std::string> PhotoLibrary::insertRow(PhotoAssetRecord record) {
    Result<std::string> result = invalid("the library's queue did not run");
    m_queue.sync([&] {
        if (!m_database) {
            result = Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index is closed"};
            return;
        }
        auto run = [&]() -> Status {
            if (auto status = m_database->exec("BEGIN IMMEDIATE"); !status.ok())
                return status;
            if (!m_insert) {
                auto insert = m_database->prepare(std::string("INSERT INTO assets(") + kColumns +
                                                  ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
                if (!insert.ok())
                    return insert.error();
                m_insert = std::move(insert.value());
            }
            SqliteStatement& statement = *m_insert;
            statement.reset();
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
            statement.bindText(14, record.path);
            statement.bindInteger(15, record.notLocal ? 1 : 0);
            const Status inserted = statement.run();
            statement.reset();
            if (!inserted.ok())
                return inserted;
            return m_database->exec("COMMIT");
        };
        if (auto status = run(); !status.ok()) {
            (void)m_database->exec("ROLLBACK");
            result = status.error();
            return;
        }
        result = record.localIdentifier;
        PhotoLibraryChange change;
        change.inserted.push_back(record.localIdentifier);
        notify(change);
    });
    return result;
}

Result<std::vector<std::string>> PhotoLibrary::deleteAssets(const std::vector<std::string>& localIdentifiers) {
    Result<std::vector<std::string>> result = std::vector<std::string>{};
    std::vector<std::string> paths;
    m_queue.sync([&] {
        if (!m_database) {
            result = Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index is closed"};
            return;
        }
        std::vector<std::string> removed;
        auto run = [&]() -> Status {
            if (auto status = m_database->exec("BEGIN IMMEDIATE"); !status.ok())
                return status;
            auto find = m_database->prepare("SELECT path FROM assets WHERE local_identifier = ?");
            auto remove = m_database->prepare("DELETE FROM assets WHERE local_identifier = ?");
            if (!find.ok())
                return find.error();
            if (!remove.ok())
                return remove.error();
            for (const auto& identifier : localIdentifiers) {
                find.value()->reset();
                find.value()->bindText(1, identifier);
                auto step = find.value()->step();
                if (!step.ok())
                    return step.error();
                if (step.value() != SqliteStatement::Step::Row)
                    continue;
                const std::string path = find.value()->textColumn(0);
                remove.value()->reset();
                remove.value()->bindText(1, identifier);
                if (auto status = remove.value()->run(); !status.ok())
                    return status;
                removed.push_back(identifier);
                paths.push_back(path);
            }
            find.value()->reset();
            return m_database->exec("COMMIT");
        };
        if (auto status = run(); !status.ok()) {
            (void)m_database->exec("ROLLBACK");
            paths.clear();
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
    for (const auto& path : paths)
        ::unlink(path.c_str());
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
            result = Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index is closed"};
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
            result = Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index is closed"};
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
            const FetchClause clause = fetchClause(options, true);
            auto select = m_database->prepare(std::string("SELECT ") + kColumns + " FROM assets" + clause.sql);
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
            result = Error{ErrorKind::Io, "PhotoLibrary", 0, "the photo library index is closed"};
            return;
        }
        const FetchClause clause = fetchClause(options, false);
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
