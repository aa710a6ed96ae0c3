#pragma once

namespace lumo {

// What the library makes of a media folder from what can be seen of it
// without reading its files: whether it takes saves, whether the rows of
// files that are gone may go, and whether the filesystem it lies on is
// where it belongs from now on.
//
// That filesystem is recorded (FolderMount) once the folder is taken for
// present, with rows or none, and a save never moves the record. The record
// binds only an index that lists files in the folder: one that lists none
// has nothing to lose wherever the folder lies, so the folder is where it is
// now and is recorded again there (the record is not given as a fact), but
// the recorded mount point counts among the places where a disk is known to
// be mounted. A disk
// that is not mounted leaves its mount point, an empty folder on the
// filesystem below: so a folder that now lies on another filesystem than
// recorded and holds nothing is away. Nothing is made or saved in it, or the
// save would be hidden under the disk once it is back, and the next start
// would take the disk's files for deleted. Below a recorded mount point that
// is not mounted, a file the user put there does not make the folder present
// either. Elsewhere, a folder on another filesystem that holds files (another
// folder chosen, the disk back after a record taken while it was away) is
// the folder now, and the record follows it.
//
// An index from before the record cannot tell a disk away from files
// deleted by hand. It drops no rows on that guess: they wait, out of sight,
// until their files are back or the folder holds files of its own. Only
// saves wait where a disk is known to be missing (below a place where disks
// are mounted, on the filesystem above it). So for a folder without a record
// that binds, rows or none: while it holds nothing there, it is not made and
// takes no save.
class MediaFolderPresence {
public:
    struct Facts {
        bool there = false;                 // the folder is a directory
        bool hasRows = false;               // the index lists files in it
        bool holdsARowsFile = false;        // one of those is there
        bool holdsFilesOfItsOwn = false;    // a file is there, listed or not (hidden ones aside)
        bool recorded = false;              // the filesystem it belongs on was recorded, and binds it (rows)
        bool onRecordedFilesystem = false;  // it lies there (or, not there, would be made there)
        bool recordedDiskMissing = false;   // the recorded mount point is at or above it, and not mounted
        bool guessedDiskMissing = false;    // no record that binds: it lies where a disk is mounted, and none is
    };

    enum class State : int {
        unset = 0,
        present,  // takes saves
        missing,  // not there
        away,     // there, but not where its files are: saves wait, rows stay
    };

    struct Decision {
        State state = State::unset;
        bool dropsRowsWithoutFiles = false;  // the rows of files that are gone go, as deleted
        bool recordsFilesystem = false;      // the filesystem it lies on is where it belongs
        bool makesFolder = false;            // not there: it may be made (a new library)

        bool operator==(const Decision&) const = default;
    };

    static Decision decide(const Facts& facts);
};

}  // namespace lumo
