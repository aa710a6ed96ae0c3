#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <utility>

namespace lumo {

// Empties the application's own temporary directory at termination.
//
// Only what lies inside the directory goes: a symbolic link is removed as a
// link and never followed, so nothing outside is touched, and the directory
// itself is never a link (one standing in its place is left alone and
// reported). It stays on the directory's own mount: a filesystem mounted
// inside (a disk, a bind mount of another folder) is neither entered nor
// removed, and is reported.
//
// What a process writes lies in its capture folder (CaptureFolder), which it
// holds locked while it runs: a folder another running process holds (a
// second copy of the application) is left as it is; this process's own and
// those of ended processes are emptied. Files a running job still has open in this process (a capture
// being written or moved into the library, an export) are kept, with the
// folders that hold them, and so are a recording's kept frames (made into its
// movie at the next start; an empty spool goes), and so is the movie that
// kept frames here or in the pending folder say was made from them, while it
// is where it was made (under a name no capture has when it could not take
// its own; saved at the next start), and so are the files of a photo never
// written that another process left (its empty name, what its encoder
// began), for the next start to say, and so is every capture (a file under a capture's
// name, whole or cut, that holds something): it goes into the pending
// folder, to be tried at the next start, or stays when it cannot. In this
// process's own folder so does what a save of this process may still hold
// (the quit's wait for the captures ran out, or a conversion's export,
// which it does not wait for): a photo or movie its writer closed and has
// not yet renamed onto its name (a photo once whole), an export waiting
// for its save, each under the name it is saved under. Of the
// files at the top of the directory, which an older version wrote there
// and whose owner is not known, those changed in the last moments are kept
// too (a capture just closed whose move into the library has not begun). A
// missing directory is created (mode 0700), so it exists afterwards either
// way.
class TemporaryDirectoryCleaner {
public:
    // A file by device and inode, as open descriptors see it.
    using FileIdentity = std::pair<dev_t, ino_t>;

    struct Outcome {
        int removedCount = 0;
        // Paths kept because a job has them open (or a capture that could
        // not be set aside).
        QStringList kept;
        // Where the captures found went: in the pending folder.
        QStringList pending;
        // Paths that could not be removed, with the reason.
        QStringList failures;
        bool ok() const { return failures.isEmpty(); }
    };

    TemporaryDirectoryCleaner() = delete;

    // Empties `directory`, keeping the files in `inUse` and, outside the
    // capture folders, the regular files modified less than `recentMs` ago.
    static Outcome empty(const QString& directory, const QSet<FileIdentity>& inUse, int recentMs = 0);
    // Empties `directory`, keeping the regular files this process has open
    // and those modified less than `recentMs` ago.
    static Outcome empty(const QString& directory, int recentMs = 0);
    // The regular files this process holds open now (from /proc/self/fd).
    static QSet<FileIdentity> filesOpenInThisProcess();
    // The regular file at `path` itself (a link is not followed); nothing
    // for anything else.
    static std::optional<FileIdentity> regularFileAt(const QString& path);
};

}  // namespace lumo
