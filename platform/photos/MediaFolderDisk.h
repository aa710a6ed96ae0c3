#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Where a media folder's disk belongs, and what the library makes of the
// folder from that: whether it takes saves, whether the rows of files that
// are gone may go, and whether the filesystem it lies on is where it belongs
// from now on. The whole rule is here; the library gathers what its index
// says (Index) and acts on the answer (Finding).
//
// A disk that is not mounted leaves its mount point, an empty folder on the
// filesystem above; whatever is saved there is hidden under the disk once it
// is back, and the next start would take the disk's files for deleted. So:
//
// - The filesystem the folder lies on (Filesystem) is recorded once the
//   folder takes saves. While the index lists files in the folder, the
//   record binds: a folder that now lies elsewhere and holds none of them
//   is away (saves wait, rows stay), unless it holds files of its own and
//   its recorded mount point is not left empty (another folder chosen, the
//   disk back after a record of its empty mount point). A folder emptied
//   by hand on its own filesystem takes saves, and its rows go.
// - A disk mounted on the folder itself, over the filesystem recorded (the
//   one above), takes the saves: the files saved before lie hidden under it,
//   and their rows stay; the record stays on the filesystem above, and the
//   disk is recorded as mounted over the folder (Index::diskOver). (So the
//   rows of files gone from the disk wait while it is mounted.) Once it is
//   unmounted, the folder holds the files saved before it again, and waits
//   for the disk while files of its rows are not there (the disk's): saves
//   wait, rows stay, as for a recorded mount point whose disk is away. A
//   folder that holds the files of all its rows again has nothing on the
//   disk to wait for: it takes saves, and the record of the disk goes.
// - Without a record that binds (a new library, one whose photos were all
//   deleted, an index from before the record), the folder waits for a disk
//   only where one is known to belong and none is mounted (Places): the
//   mount point itself of an fstab line or of the record, or a folder not
//   there at or below it; or a folder not there at or below the level where
//   desktops mount disks (/media/USER/NAME), which they make and remove with
//   the disk. A folder that is there below such a mount point lies on the
//   filesystem above, where the user made it, and takes saves; so does any
//   folder elsewhere (/mnt/photos, empty or not yet made, is a folder).
//   Rows without a record are never dropped on that guess: they wait until
//   the folder holds files again.
class MediaFolderDisk {
public:
    // The filesystem a folder lies on, told by the folder it is mounted at
    // and its type: both stay the same from one boot to the next, where a
    // device number may not.
    struct Filesystem {
        std::string mountPoint;
        int64_t type = 0;  // statfs(2)'s f_type

        bool operator==(const Filesystem&) const = default;

        // Nothing when the folder cannot be looked at. Links on the way are
        // followed: the folder is where they lead.
        static std::optional<Filesystem> of(const std::string& folder);
    };

    // Where disks are known to be mounted.
    struct Places {
        std::vector<std::string> mountPoints;   // named in fstab ("/" aside); stay, empty, while their disk is out
        std::vector<std::string> desktopRoots;  // a desktop mounts a disk at <root>/<user>/<name>, made for it

        // From `fstab`, and /media and /run/media.
        static Places ofSystem(const std::string& fstab = "/etc/fstab");
    };

    // What the library's index says of the folder.
    struct Index {
        bool hasRows = false;         // it lists files in the folder
        bool holdsARowsFile = false;  // one of them is there
        // Whether one of them is not there: asked only where it changes the
        // answer (the index may be long).
        std::function<bool()> missesARowsFile;
        std::optional<Filesystem> recorded;  // where the folder was recorded to belong
        // The mount point of a disk recorded as mounted over the folder
        // itself (the folder as its links led then); empty when none was.
        std::string diskOver;
    };

    // What can be seen of the folder, for decide().
    struct Facts {
        bool there = false;                 // the folder is a directory
        bool hasRows = false;               // the index lists files in it
        bool holdsARowsFile = false;        // one of those is there
        bool holdsFilesOfItsOwn = false;    // a file is there, listed or not (hidden ones aside)
        bool recorded = false;              // the filesystem it belongs on was recorded, and binds it (rows)
        bool onRecordedFilesystem = false;  // it lies there (or, not there, would be made there)
        bool recordedDiskMissing = false;   // the recorded mount point is at or above it, and not mounted
        bool coversRecorded = false;        // a filesystem is mounted on the folder itself, over the recorded one
        bool guessedDiskMissing = false;    // no record that binds: a disk is known to belong there, and none is
        bool diskOverMissing = false;       // on the recorded filesystem, the disk recorded over it is not mounted,
                                            // and files of its rows are not there
    };

    enum class State : int {
        unset = 0,
        present,  // takes saves
        missing,  // not there
        away,     // there, but not where its files are: saves wait, rows stay
        // There, where it belongs, holding the files saved before a disk was
        // mounted over it; that disk, holding the others, is not: saves wait,
        // rows stay.
        diskOverAway,
    };

    struct Decision {
        State state = State::unset;
        bool dropsRowsWithoutFiles = false;  // the rows of files that are gone go, as deleted
        bool recordsFilesystem = false;      // the filesystem it lies on is where it belongs, no disk over it
        bool makesFolder = false;            // not there: it may be made (a new library)
        bool recordsDiskOver = false;        // a disk is mounted over it, waited for once it is away

        bool operator==(const Decision&) const = default;
    };

    struct Finding {
        Decision decision;
        // Missing or away for want of a disk: the mount point where it
        // belongs (the folder itself for the disk recorded over it).
        std::string diskPlace;
        // Taking saves on a disk mounted on the folder itself while files of
        // its rows lie hidden under it: the mount point of the filesystem
        // they lie on.
        std::string hiddenOn;
    };

    // Looks at `folder` (the walk for files of its own only where it can
    // change the answer: it may be long).
    static Finding find(const std::string& folder, const Index& index, const Places& places);

    static Decision decide(const Facts& facts);

    // Without a record that binds: the mount point where a disk is known to
    // belong at or above `folder` and none is mounted, `folder` lying (or, not
    // `there`, to be made) on `now`. `recordedMountPoint` counts as one of
    // fstab's (a disk was seen mounted there).
    static std::optional<std::string> missingDisk(const std::string& folder, bool there, const Filesystem& now,
                                                  const Places& places, const std::string& recordedMountPoint = {});
};

}  // namespace lumo
