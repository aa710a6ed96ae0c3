#pragma once

#include <QString>

#include <sys/types.h>

#include <memory>
#include <vector>

namespace lumo {

// The folder a running process writes its captures and exports into
// (photos being encoded, a recording's kept frames and the movie made from
// them, conversions being written): "process-<pid>-XXXXXX" inside the
// application's temporary directory, made on first use and locked (flock)
// for as long as the process lives. The lock goes with the process, however
// it ends, so whose a folder is needs no guess: one whose lock a process
// holds is that process's, being written now (this one's, or another running
// copy's), and nobody else enters it; one whose lock nobody holds was left by
// an ended process, and what it holds can be taken at once.
class CaptureFolder {
public:
    static constexpr const char* kPrefix = "process-";

    CaptureFolder() = delete;

    // This process's folder in `temporaryDirectory` (the application's when
    // empty), made and locked at the first call, and made again when it is
    // gone (emptied at the exit's clean-up, or removed by hand). When no
    // folder can be made there, `temporaryDirectory` itself, with a log line.
    // A folder the directory does not let be locked (flock refused on a
    // directory, as on NFS) is removed at once, and for the rest of the run
    // the captures go to `temporaryDirectory` itself, without trying again.
    static QString of(const QString& temporaryDirectory = {});
    // Whether `name` is a name capture folders are given.
    static bool isFolderName(const QString& name);
    // Whether the folder with this device and inode is one of this process's.
    static bool isOwn(dev_t device, ino_t inode);
    // Locks the open folder `directoryFd` when no process holds it (this one
    // included): it is then an ended process's, and the lock, which goes
    // with the descriptor, keeps every other process out while it is taken.
    static bool lockIfLeft(int directoryFd);

    // A folder an ended process left, locked by this one while the claim
    // lives.
    class Claim {
    public:
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        const QString& path() const { return m_path; }
        // Removes the folder when it holds nothing more; whether it went.
        bool removeIfEmpty() const;

    private:
        friend class CaptureFolder;
        Claim(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
        QString m_path;
        int m_fd = -1;
    };
    // The folders in `temporaryDirectory` that ended processes left, each
    // claimed; those a running process holds are not among them.
    static std::vector<std::unique_ptr<Claim>> claimLeft(const QString& temporaryDirectory);
};

}  // namespace lumo
