#include "saving/CaptureFolder.h"

#include "files/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

constexpr int kMakeAttempts = 8;

struct OwnFolder {
    QString path;
    int fd = -1;
    pid_t process = 0;  // a child forked from the process makes its own
    dev_t device = 0;
    ino_t inode = 0;
};

struct OwnFolders {
    std::mutex mutex;
    QMap<QString, OwnFolder> byDirectory;
    // Directories where no folder can be locked (flock refused on a
    // directory, as an NFS home's cache refuses it): tried once a run.
    QSet<QString> unlockable;
};

OwnFolders& ownFolders() {
    static OwnFolders folders;
    return folders;
}

// Whether `path` still names the folder `fd` is open on.
bool stillThere(const QString& path, int fd) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           S_ISDIR(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Made { folder, failed, unlockable };

// Makes a folder of this process's in `directory` and locks it. Between its
// making and its locking another process may take it for an ended one's and
// remove it (it holds nothing yet): a folder not still there once locked is
// given up, and another one made. A folder that cannot be locked goes at
// once: nobody could tell it from an ended process's. When the directory
// refuses the lock itself (not another process holding it), `unlockable`.
std::optional<OwnFolder> makeFolder(const QString& directory, Made* how) {
    *how = Made::failed;
    QDir().mkpath(directory);
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        QByteArray pattern = QFile::encodeName(QDir(directory).filePath(
            QStringLiteral("%1%2-XXXXXX").arg(QLatin1String(CaptureFolder::kPrefix)).arg(::getpid())));
        if (::mkdtemp(pattern.data()) == nullptr) {
            qWarning().noquote() << "No folder for this process's captures can be made in" << directory << ":"
                                 << std::strerror(errno);
            return std::nullopt;
        }
        const QString path = QFile::decodeName(pattern);
        const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ::rmdir(pattern.constData());
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            // Empty, and ours: it goes, whoever else tried to lock it.
            ::rmdir(pattern.constData());
            if (error == EWOULDBLOCK)
                continue;
            qWarning().noquote() << "Folders in" << directory << "cannot be locked (" << std::strerror(error)
                                 << "); this run writes its captures at its top";
            *how = Made::unlockable;
            return std::nullopt;
        }
        struct stat status {};
        if (!stillThere(path, fd) || ::fstat(fd, &status) != 0) {
            ::close(fd);
            continue;
        }
        *how = Made::folder;
        return OwnFolder{path, fd, ::getpid(), status.st_dev, status.st_ino};
    }
    qWarning().noquote() << "No folder for this process's captures could be kept in" << directory;
    return std::nullopt;
}

}  // namespace

QString CaptureFolder::of(const QString& temporaryDirectory) {
    const QString directory = QDir::cleanPath(temporaryDirectory.isEmpty() ? temporaryPath() : temporaryDirectory);
    auto& folders = ownFolders();
    std::lock_guard lock(folders.mutex);
    auto found = folders.byDirectory.find(directory);
    if (found != folders.byDirectory.end()) {
        if (found->process == ::getpid() && stillThere(found->path, found->fd))
            return found->path;
        // Gone, or the parent's (this is a child forked from it): its lock,
        // shared with the parent, is let go of here only.
        ::close(found->fd);
        folders.byDirectory.erase(found);
    }
    if (folders.unlockable.contains(directory))
        return directory;
    Made how = Made::failed;
    const auto made = makeFolder(directory, &how);
    if (how == Made::unlockable)
        folders.unlockable.insert(directory);
    if (!made)
        return directory;
    folders.byDirectory.insert(directory, *made);
    return made->path;
}

bool CaptureFolder::isFolderName(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^%1\d+-[A-Za-z0-9]{6}$)").arg(QLatin1String(kPrefix)));
    return pattern.match(name).hasMatch();
}

bool CaptureFolder::isOwn(dev_t device, ino_t inode) {
    auto& folders = ownFolders();
    std::lock_guard lock(folders.mutex);
    for (const OwnFolder& folder : std::as_const(folders.byDirectory))
        if (folder.process == ::getpid() && folder.device == device && folder.inode == inode)
            return true;
    return false;
}

bool CaptureFolder::lockIfLeft(int directoryFd) {
    struct stat status {};
    if (::fstat(directoryFd, &status) != 0 || isOwn(status.st_dev, status.st_ino))
        return false;
    // A lock of this process's on another descriptor of the folder refuses
    // this one too: a folder being taken here already is not taken twice.
    return ::flock(directoryFd, LOCK_EX | LOCK_NB) == 0;
}

CaptureFolder::Claim::~Claim() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CaptureFolder::Claim::removeIfEmpty() const {
    return ::rmdir(QFile::encodeName(m_path).constData()) == 0;
}

std::vector<std::unique_ptr<CaptureFolder::Claim>> CaptureFolder::claimLeft(const QString& temporaryDirectory) {
    std::vector<std::unique_ptr<Claim>> claims;
    const QByteArray directory = QFile::encodeName(temporaryDirectory);
    const int directoryFd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd < 0)
        return claims;
    for (const QString& name : QDir(temporaryDirectory).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                                  QDir::Name)) {
        if (!isFolderName(name))
            continue;
        // Never through a link: a folder is entered only where it lies.
        const int fd = ::openat(directoryFd, QFile::encodeName(name).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const QString path = QDir(temporaryDirectory).filePath(name);
        if (!lockIfLeft(fd) || !stillThere(path, fd)) {
            ::close(fd);
            continue;
        }
        claims.push_back(std::unique_ptr<Claim>(new Claim(path, fd)));
    }
    ::close(directoryFd);
    return claims;
}

}  // namespace lumo
