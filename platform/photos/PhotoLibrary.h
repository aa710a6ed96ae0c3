#pragma once

#include "dispatch/SerialQueue.h"
#include "media/Error.h"
#include "photos/AssetCreationRequest.h"
#include "photos/FileMover.h"
#include "photos/MediaFolder.h"
#include "photos/MediaFolderDisk.h"
#include "photos/PhotoAssetRecord.h"
#include "photos/PhotoFetchOptions.h"
#include "photos/PhotoLibraryAuthorization.h"
#include "photos/PhotoLibraryChange.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lumo {

class LibraryLock;
class SqliteDatabase;
class SqliteStatement;

// The photo library: a media folder holding the files under their own names
// (MediaFolder), and a folder of its own with the SQLite index
// ("Library.sqlite", write-ahead log, one transaction per change) of one row
// per asset, storing each file's path relative to the media folder. One
// process writes a library at a time (LibraryLock); a second is refused.
//
// One serial queue owns the database connection; every call from any thread
// runs its SQL there and waits for the answer. File work (inspection,
// copying) runs on the caller's thread, so a long copy never holds up the
// index; only a save's rename into place runs on the queue, between the
// writes of its row, so that the save waits for the queue once. A save takes
// its turn on its own thread when the queue is idle (SerialQueue::
// syncOnCaller), so its observers may hear from there, as from the queue.
//
// Adding is all or nothing, whenever the process dies: the row is written
// first, marked as being placed (with the file it comes from), the file is
// renamed into place, and then the row is committed; a move across
// filesystems removes its source last. Opening finishes or undoes what a
// dead process left: a placed file keeps its row, an unplaced one loses it,
// a moved source still there goes. The media folder is then brought in line
// with the index (the sync): the media files that have no row (a file dropped
// into the folder, or left by an older version) are indexed, and the rows
// whose file is gone are dropped with a log line. Every file there is the
// user's, read as untrusted input: only regular files are opened, only their
// headers are read, and one that is refused is remembered by its size and
// time and not read again until it changes.
//
// Where the media folder's disk belongs, and so whether it takes saves and
// may lose the rows of files that are gone, is MediaFolderDisk's rule; the
// index keeps its record of the filesystem the folder belongs on, with the
// folder the record was taken for (another folder named since has none
// until it takes saves) and a disk seen mounted over the folder itself. A
// folder that does not take saves drops no row, and nothing is made or
// saved in it: mediaFolderState() says so, and saves fail until it is back.
// Each save looks again, so a folder that comes back while the library is
// open (a disk plugged in) takes the save, staged on the filesystem it lies
// on now; a save whose file cannot be placed looks again after it (the disk
// taken out meanwhile).
//
// After every committed change the observers hear what was inserted,
// deleted or changed, on the library's queue.
class PhotoLibrary {
public:
    struct Options {
        std::string folder;  // the index; created when missing
        std::string mediaFolder;  // the media files; "<folder>/Media" when empty; created when missing
        bool readOnly = false;  // an index on read-only media: every change fails
        std::shared_ptr<PhotoLibraryAuthorization> authorization;  // open to the process when absent
        FileMover::Faults faults;
        // The sync runs while opening (open() returns after it), or after
        // it, on a thread of the library's own (waitForMediaSync()), so that
        // a folder of many files never holds up the one who opens.
        bool syncInBackground = false;
        // Where disks are known to be mounted (MediaFolderDisk::Places::
        // ofSystem() when unset).
        std::optional<MediaFolderDisk::Places> diskPlaces;
    };

    // The media folder as the last sync found it.
    enum class MediaFolderState : int {
        unset = 0,        // no sync yet (or this library object does not tidy)
        present,
        missing,          // not there at all
        withoutItsFiles,  // there, but on another filesystem than recorded, and none of its files are
        // There, holding the files saved before a disk was mounted over it;
        // the disk, holding the files saved onto it, is not mounted.
        diskOverAway,
    };

    // How far a save has come; a test may stop the process at each.
    enum class SaveStep : int { staged = 1, journalled, placed, committed, sourceRemoved };
    // How far a deletion has come; likewise.
    enum class DeleteStep : int { rowsRemoved = 1 };

    static constexpr const char* kIndexFileName = "Library.sqlite";
    // An asset's file being downloaded is written beside it, hidden, under
    // downloadPath(); one a killed process left is removed at opening. A
    // file of anyone else's ("<name>.download" included) is never taken
    // for one.
    static constexpr const char* kDownloadSuffix = ".lumo-download";
    static std::string downloadPath(const std::string& assetPath);
    static constexpr const char* kMediaFolderName = "Media";
    static constexpr const char* kStagingFolderName = "Staging";
    // The staging folder inside a media folder on another mount than the index
    // ("<name>-lumo-<n>" when that name is someone else's), and the file that
    // marks it as made by the library.
    static constexpr const char* kMediaStagingFolderName = ".staging";
    static constexpr const char* kMediaStagingMarkerName = ".lumo-staging";

    // Io when the folder cannot be made or the index not opened, or (code
    // EBUSY) another process has the library; InvalidInput when the index is
    // not one of ours (empty, damaged, other tables, a link to nothing, not
    // a file). A refused index is left as it is, and so are the media.
    static Result<std::shared_ptr<PhotoLibrary>> open(Options options);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    // "<user data directory>/LumoStereoShooter/PhotoLibrary": $XDG_DATA_HOME,
    // else ~/.local/share.
    static std::string defaultFolder();
    // The process's library, opened on first use at sharedOptions' folder
    // (defaultFolder() unless set; then its sync runs in the background). A
    // failed opening is tried again next time.
    static Result<std::shared_ptr<PhotoLibrary>> shared();
    // The folder shared() opens (its options' or defaultFolder()).
    static std::string sharedFolder();
    // The media folder shared() uses when its options name none (the
    // application's choice: a folder of the user's pictures).
    static void setDefaultMediaFolder(std::string folder);
    // Chooses what shared() opens next (tests point it at a temporary folder).
    static void setSharedOptions(Options options);
    // Replaces the process's library (nothing: open afresh on next use).
    static void setShared(std::shared_ptr<PhotoLibrary> library);
    // Runs in every opening once the library's lock is taken, before the
    // media folder is looked at, on the thread that opens (tests hold an
    // opening there, as a media folder on a disk spinning up or a share that
    // stopped answering does). An opening refused for the lock never runs
    // it. Nothing when empty.
    static void setOpeningHook(std::function<void()> hook);

    const std::string& folder() const { return m_folder; }
    const std::string& mediaFolder() const { return m_media.path(MediaFolder::Root::media); }

    // As the last sync or save found it, or checkMediaFolder().
    MediaFolderState mediaFolderState() const { return m_mediaFolderState.load(); }
    // Not present for want of a disk: the mount point where it belongs, and
    // none is mounted (the media folder itself for a disk that was mounted
    // over it); else empty. As mediaFolderState() found it.
    std::string mediaFolderDiskPlace() const;
    // Present on a disk mounted over the media folder, while files of its
    // rows lie hidden under it: the mount point of the filesystem they lie
    // on; else empty.
    std::string mediaFolderHiddenOn() const;
    // Looks at the media folder again now, as a save does (a disk plugged in
    // or taken out since), and answers its state.
    MediaFolderState checkMediaFolder();
    using MediaFolderObserver = std::function<void(MediaFolderState)>;
    // Hears each change of mediaFolderState() or of what is said with it
    // (from the sync, a save or checkMediaFolder()), on the library's queue or a saving thread standing
    // in for it. Returns a token for removeMediaFolderObserver.
    uint64_t addMediaFolderObserver(MediaFolderObserver observer);
    void removeMediaFolderObserver(uint64_t token);
    // Returns once the sync that opening started has ended.
    void waitForMediaSync() const;
    // Ends the sync at its next file (it may be waited for at once); what it
    // indexed stays, and the next opening goes on from there.
    void stopMediaSync();
    // Stops the sync of the process's library, if it is open, and of any
    // opened after (the process is ending).
    static void stopSharedMediaSync();
    // Marks the process's library, if it is open, and any opened after, as
    // held by a process that is ending: one refused it meanwhile is told it
    // waits for that process's last saves (isHeldClosing()), not for a copy
    // that runs on.
    static void markSharedClosing();
    // Whether `error`, an opening's refusal (code EBUSY), says the process
    // that holds the library is ending.
    static bool isHeldClosing(const Error& error);

    PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel level) const;
    void requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler);
    void setAuthorization(std::shared_ptr<PhotoLibraryAuthorization> authorization);

    // Adds one asset under its own name (AssetCreationRequest::fileName);
    // returns its local identifier. InvalidInput when there
    // is nothing to add or it is not a photo (resource photo) or a movie
    // (resource video); NoSpace, Io or the index's error otherwise. On any
    // failure no row exists and a given file is where it was.
    Result<std::string> createAsset(const AssetCreationRequest& request);
    // Removes the rows and then their files; never a file outside the media
    // folders. Identifiers the library does not hold are skipped; the answer
    // lists the ones removed. A process killed in between leaves the files
    // listed in the index; the next opening removes them.
    Result<std::vector<std::string>> deleteAssets(const std::vector<std::string>& localIdentifiers);
    // The asset saved with this origin (AssetCreationRequest::origin), if any.
    Result<std::optional<std::string>> assetMadeFrom(const std::string& origin) const;
    Status setFavorite(const std::string& localIdentifier, bool favorite);
    Status setNotLocal(const std::string& localIdentifier, bool notLocal);

    Result<std::vector<PhotoAssetRecord>> fetchAssets(const PhotoFetchOptions& options) const;
    Result<int64_t> countAssets(const PhotoFetchOptions& options) const;

    using ChangeObserver = std::function<void(const PhotoLibraryChange&)>;
    // Returns a token for removeChangeObserver. Observers run on the
    // library's queue (or a saving thread standing in for it); they may call
    // the library back.
    uint64_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(uint64_t token);

private:
    // A row on its way in: what createAsset writes before placing the file.
    struct Placement {
        std::string staged;          // the file renamed into place
        std::string source;          // the caller's file removed once placed (a move by copy)
        std::string sourceIdentity;  // device, inode, size and time of `source`
    };

    PhotoLibrary(Options options, std::string stagingFolder, std::optional<Error> noStagingFolder);
    Status openIndex();
    Status createIndex(const std::string& path);
    Status migrate();
    Status checkTables();
    Status checkColumns(bool placement, bool origin);
    void reconcile();
    void finishPlacements();
    void removeMovedSources();
    void finishRemovals();
    // Takes the files of deleted rows off the list of those still to be
    // removed (root, stored path); on the queue.
    void clearRemovals(const std::vector<std::pair<MediaFolder::Root, std::string>>& files);
    void synchronize();
    // The roots away (not there, or holding none of their rows' files).
    std::set<MediaFolder::Root> dropRowsWithoutFiles();
    void indexFilesWithoutRows(const std::set<MediaFolder::Root>& away);
    bool rootIsThere(MediaFolder::Root root) const;
    // Whether the index lists files in a root, and whether one of them is
    // there (or, asked for, whether one is not); on the queue.
    struct RowFiles {
        bool any = false;
        bool onePresent = false;
        std::optional<bool> oneMissing;  // when known
    };
    RowFiles rowFiles(MediaFolder::Root root, bool missing = false);
    // What is made of a root, from its rows' files and what can be seen of
    // it; on the queue.
    MediaFolderDisk::Finding presenceOf(MediaFolder::Root root, const RowFiles& rows);
    // Whether the media folder takes saves now, as mediaFolderState() says
    // from then on; on the queue.
    MediaFolderState mediaFolderNow();
    void setMediaFolderState(MediaFolderState state, const MediaFolderDisk::Finding& finding);
    // The filesystem the root belongs on, as last recorded for its folder
    // (a record of another folder is none); on the queue.
    std::optional<MediaFolderDisk::Filesystem> recordedMount(MediaFolder::Root root);
    // Where the record says a disk was mounted over the root's folder; empty
    // when it says none was (or there is no record of the folder).
    std::string recordedDiskOver(MediaFolder::Root root);
    // Records the filesystem the root lies on now, with no disk over it.
    void recordMount(MediaFolder::Root root);
    // Records the disk mounted over the root's folder now.
    void recordDiskOver(MediaFolder::Root root);
    // Acts on what presenceOf() found of a root that is there: what it
    // records; on the queue.
    void keepRecords(MediaFolder::Root root, const MediaFolderDisk::Decision& presence);
    // The root's folder as a record names it.
    std::string recordedFolder(MediaFolder::Root root) const;
    // The mover of a save into the media folder, which takes saves: its
    // staging folder on the mount the folder lies on now.
    Result<FileMover> moverForSave();
    Status insertRow(const PhotoAssetRecord& record, MediaFolder::Root root, const std::string& relative,
                     const Placement* placement, const std::optional<std::string>& origin);
    Status commitRow(const std::string& localIdentifier);
    // The statement in `slot`, prepared the first time and reset for binding.
    Result<SqliteStatement*> preparedOnce(std::unique_ptr<SqliteStatement>& slot, const std::string& sql);
    void dropRow(const std::string& localIdentifier);
    Status updateFlag(const std::string& localIdentifier, const char* column, bool value);
    void notify(const PhotoLibraryChange& change);
    PhotoAssetRecord readRecord(const SqliteStatement& row) const;
    std::string columns() const;
    void dieAt(SaveStep step) const;

    std::string m_folder;
    bool m_readOnly;
    bool m_olderLayout = false;  // a read-only index from before relative paths
    bool m_withoutOrigins = false;  // a read-only index from before origins and removals
    MediaFolder m_media;
    FileMover::Faults m_faults;
    std::optional<MediaFolderDisk::Places> m_diskPlaces;
    mutable std::mutex m_moverMutex;
    FileMover m_mover;  // under m_moverMutex; copied for each save
    std::shared_ptr<LibraryLock> m_lock;
    mutable std::mutex m_authorizationMutex;
    std::shared_ptr<PhotoLibraryAuthorization> m_authorization;
    std::mutex m_observerMutex;
    std::map<uint64_t, ChangeObserver> m_observers;
    std::map<uint64_t, MediaFolderObserver> m_folderObservers;  // under m_observerMutex
    uint64_t m_nextObserverToken = 1;
    std::unique_ptr<SqliteDatabase> m_database;  // used on m_queue (or a thread standing in for it) only
    std::unique_ptr<SqliteStatement> m_insert;   // prepared once, on m_queue
    std::unique_ptr<SqliteStatement> m_commit;   // likewise
    struct MountRecord {
        MediaFolderDisk::Filesystem mount;
        std::string folder;  // the folder it was taken for; empty in a record of an older version
        std::string diskOver;  // the mount point of a disk seen mounted over the folder; empty when none
    };
    std::optional<std::map<MediaFolder::Root, MountRecord>> m_recordedMounts;  // on m_queue, read once
    // Staged copies a failed placing could not reach to remove (path, identity),
    // removed once the media folder takes saves again; on m_queue.
    std::vector<std::pair<std::string, std::string>> m_strandedCopies;
    mutable SerialQueue m_queue;
    std::atomic<MediaFolderState> m_mediaFolderState{MediaFolderState::unset};
    mutable std::mutex m_folderNoteMutex;
    std::string m_diskPlace;  // under m_folderNoteMutex; mediaFolderDiskPlace()
    std::string m_hiddenOn;   // likewise; mediaFolderHiddenOn()
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_syncMutex;
    mutable std::condition_variable m_syncEnded;
    bool m_syncing = false;  // under m_syncMutex
    std::thread m_syncThread;
};

}  // namespace lumo
