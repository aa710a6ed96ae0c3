#pragma once

#include "dispatch/SerialQueue.h"
#include "media/Error.h"
#include "photos/AssetCreationRequest.h"
#include "photos/FileMover.h"
#include "photos/PhotoAssetRecord.h"
#include "photos/PhotoFetchOptions.h"
#include "photos/PhotoLibraryAuthorization.h"
#include "photos/PhotoLibraryChange.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lumo {

class SqliteDatabase;
class SqliteStatement;

// The photo library: a folder holding the media files ("Media/") and an
// SQLite index ("Library.sqlite", write-ahead log, one transaction per
// change) of one row per asset.
//
// One serial queue owns the database connection; every call from any thread
// runs its SQL there and waits for the answer. File work (inspection,
// copying) runs on the caller's thread, so a long copy never holds up the
// index. A new file gets a generated name; the name it came with is kept
// as data only.
//
// Adding: the file goes into place first (FileMover), then the row commits;
// a failed commit puts the file back where it was. After every committed
// change the observers hear what was inserted, deleted or changed, on the
// library's queue.
class PhotoLibrary {
public:
    struct Options {
        std::string folder;  // created when missing
        bool readOnly = false;  // an index on read-only media: every change fails
        std::shared_ptr<PhotoLibraryAuthorization> authorization;  // open to the process when absent
        FileMover::Faults faults;
    };

    static constexpr const char* kIndexFileName = "Library.sqlite";
    static constexpr const char* kMediaFolderName = "Media";
    static constexpr const char* kStagingFolderName = "Staging";

    // Io when the folder cannot be made or the index not opened;
    // InvalidInput when the index is not a database of ours.
    static Result<std::shared_ptr<PhotoLibrary>> open(Options options);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    // "<user data directory>/LumoStereoShooter/PhotoLibrary": $XDG_DATA_HOME,
    // else ~/.local/share.
    static std::string defaultFolder();
    // The process's library, opened on first use at sharedOptions' folder
    // (defaultFolder() unless set). A failed opening is tried again next time.
    static Result<std::shared_ptr<PhotoLibrary>> shared();
    // Chooses what shared() opens next (tests point it at a temporary folder).
    static void setSharedOptions(Options options);
    // Replaces the process's library (nothing: open afresh on next use).
    static void setShared(std::shared_ptr<PhotoLibrary> library);

    const std::string& folder() const { return m_folder; }

    PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel level) const;
    void requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler);
    void setAuthorization(std::shared_ptr<PhotoLibraryAuthorization> authorization);

    // Adds one asset; returns its local identifier. InvalidInput when there
    // is nothing to add or it is not a photo (resource photo) or a movie
    // (resource video); NoSpace, Io or the index's error otherwise. On any
    // failure no row exists and a given file is where it was.
    Result<std::string> createAsset(const AssetCreationRequest& request);
    // Removes the rows and then their files. Identifiers the library does not
    // hold are skipped; the answer lists the ones removed.
    Result<std::vector<std::string>> deleteAssets(const std::vector<std::string>& localIdentifiers);
    Status setFavorite(const std::string& localIdentifier, bool favorite);
    Status setNotLocal(const std::string& localIdentifier, bool notLocal);

    Result<std::vector<PhotoAssetRecord>> fetchAssets(const PhotoFetchOptions& options) const;
    Result<int64_t> countAssets(const PhotoFetchOptions& options) const;

    using ChangeObserver = std::function<void(const PhotoLibraryChange&)>;
    // Returns a token for removeChangeObserver. Observers run on the
    // library's queue; they may call the library back.
    uint64_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(uint64_t token);

private:
    explicit PhotoLibrary(Options options);
    Status openIndex();
    Status migrate();
    Result<std::string> insertRow(PhotoAssetRecord record);
    Status updateFlag(const std::string& localIdentifier, const char* column, bool value);
    void notify(const PhotoLibraryChange& change);
    std::string mediaPathFor(const std::string& localIdentifier, const std::string& extension) const;

    std::string m_folder;
    bool m_readOnly;
    FileMover m_mover;
    mutable std::mutex m_authorizationMutex;
    std::shared_ptr<PhotoLibraryAuthorization> m_authorization;
    std::mutex m_observerMutex;
    std::map<uint64_t, ChangeObserver> m_observers;
    uint64_t m_nextObserverToken = 1;
    mutable std::mutex m_bucketMutex;
    mutable std::set<std::string> m_buckets;  // media subfolders known to exist
    std::unique_ptr<SqliteDatabase> m_database;  // used on m_queue only
    std::unique_ptr<SqliteStatement> m_insert;   // prepared once, on m_queue
    mutable SerialQueue m_queue;
};

}  // namespace lumo
