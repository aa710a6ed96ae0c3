#include "shell/TemporaryDirectoryCleaner.h"
#include "media/MountPlace.h"

#include "saving/CaptureFolder.h"
#include "saving/CaptureRecovery.h"
#include "recording/RecordingSpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lumo {
namespace {

// Deeper trees are left as they are rather than running out of descriptors.
constexpr int kMaximumDepth = 64;

// How a folder's files are told apart.
struct Rules {
    // Files changed lately are kept, as a capture about to be moved into
    // the library may be: the rule for what an older version left at the
    // top of the directory, whose owner is not known.
    bool byAge = true;
    // The files of photos not written yet are kept for the next start,
    // which says they are lost: everywhere but in this process's folder,
    // where the quit waited for every photo.
    bool keepsUnwrittenPhotos = true;
    // This process's own folder: what holds something there is a save's
    // of this process, which may still run (the quit's wait for the
    // captures ran out, or a conversion's export, which it does not wait
    // for). It goes into the pending folder, never away.
    bool ownSaves = false;
};

// The name a file of this process's folder is saved under, when it is a
// save's: a capture (whole or cut), a photo or movie its writer closed and
// has not yet renamed onto its name (".<name>.XXXXXX", ".<name>.<x>.part"),
// or an export waiting for its save. Empty for anything else.
QString savedName(const QString& fileName) {
    if (const QString capture = CaptureRecovery::captureName(fileName); !capture.isEmpty())
        return capture;
    static const QRegularExpression written(QStringLiteral(R"(^\.(.+)\.(?:[A-Za-z0-9]{6}|[A-Za-z0-9]+\.part)$)"));
    static const QRegularExpression media(QStringLiteral(R"(^[^.].*\.(?:heic|heif|jpe?g|png|tiff?|mov|mp4|m4v)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = written.match(fileName);
    const QString name = match.hasMatch() ? match.captured(1) : fileName;
    return media.match(name).hasMatch() ? name : QString();
}

class Walk {
public:
    Walk(const QSet<TemporaryDirectoryCleaner::FileIdentity>& inUse, struct timespec recentSince,
         std::optional<MountPlace> root, TemporaryDirectoryCleaner::Outcome& outcome)
        : m_inUse(inUse), m_recentSince(recentSince), m_root(root), m_outcome(outcome) {}

    // Empties the open directory `directoryFd` (closed here). True when
    // nothing is left in it.
    bool emptyDirectory(int directoryFd, const QString& path, int depth, Rules rules) {
        std::vector<std::string> names;
        // Every descriptor here is close-on-exec: a program the application
        // starts never inherits a folder, nor the lock on it.
        if (DIR* listing = ::fdopendir(::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0))) {
            while (const dirent* entry = ::readdir(listing)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            }
            ::closedir(listing);
        } else {
            fail(path, errno);
            ::close(directoryFd);
            return false;
        }

        bool everythingGone = true;
        for (const std::string& name : names) {
            const QString childPath = path + u'/' + QFile::decodeName(name.c_str());
            struct stat status;
            if (::fstatat(directoryFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) {
                    fail(childPath, errno);
                    everythingGone = false;
                }
                continue;
            }
            if (S_ISDIR(status.st_mode)) {
                const bool gone = depth == 0 && CaptureFolder::isFolderName(QFile::decodeName(name.c_str()))
                                      ? takeCaptureFolder(directoryFd, name, childPath, depth)
                                      : removeDirectory(directoryFd, name, childPath, depth, rules);
                if (!gone)
                    everythingGone = false;
                continue;
            }
            // A recording's kept frames wait for their movie to be made at
            // the next start; an empty spool holds none (it was cut before
            // the spool wrote its first bytes) and goes. The files of a
            // photo never written wait for the next start to say so.
            if (S_ISREG(status.st_mode) &&
                (m_inUse.contains({status.st_dev, status.st_ino}) || (rules.byAge && isRecent(status)) ||
                 (status.st_size > 0 && childPath.endsWith(QLatin1String(RecordingSpool::kSuffix))) ||
                 (rules.keepsUnwrittenPhotos && !CaptureRecovery::unwrittenPhoto(QFileInfo(childPath)).isEmpty()))) {
                m_outcome.kept << childPath;
                everythingGone = false;
                continue;
            }
            // A capture is never deleted: one the recovery at the start did
            // not take (still recent then, or refused everywhere) waits in
            // the pending folder for the next start, or stays here. So
            // does what a save of this process still holds, under the name
            // it is saved under; a photo its encoder closed is one once it
            // is whole.
            if (S_ISREG(status.st_mode) && status.st_size > 0) {
                const QString fileName = QFile::decodeName(name.c_str());
                QString capture = rules.ownSaves ? savedName(fileName) : CaptureRecovery::captureName(fileName);
                if (rules.ownSaves && !CaptureRecovery::unwrittenPhoto(QFileInfo(childPath)).isEmpty() &&
                    !CaptureRecovery::holdsWholeImage(childPath))
                    capture.clear();
                if (!capture.isEmpty()) {
                    const QString pending = CaptureRecovery::keepPending(childPath, capture);
                    if (pending.isEmpty()) {
                        m_outcome.kept << childPath;
                        everythingGone = false;
                    } else {
                        m_outcome.pending << pending;
                    }
                    continue;
                }
            }
            // Files, links (the link itself), sockets and the like.
            if (::unlinkat(directoryFd, name.c_str(), 0) == 0) {
                ++m_outcome.removedCount;
            } else if (errno != ENOENT) {
                fail(childPath, errno);
                everythingGone = false;
            }
        }
        ::close(directoryFd);
        return everythingGone;
    }

    void fail(const QString& path, int error) {
        m_outcome.failures << QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }

private:
    bool isRecent(const struct stat& status) const {
        const struct timespec& modified = status.st_mtim;
        return modified.tv_sec > m_recentSince.tv_sec ||
               (modified.tv_sec == m_recentSince.tv_sec && modified.tv_nsec >= m_recentSince.tv_nsec);
    }

    // Opens the folder `name` of `parentFd` to be emptied: never through a
    // link, never onto another filesystem. -1 when it is not entered.
    int openChild(int parentFd, const std::string& name, const QString& path, int depth) {
        if (depth >= kMaximumDepth) {
            m_outcome.failures << QStringLiteral("%1: nested too deeply").arg(path);
            return -1;
        }
        // O_NOFOLLOW: a directory swapped for a link meanwhile is not entered.
        const int childFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            fail(path, errno);
            return -1;
        }
        // A filesystem mounted inside is someone else's: it is not entered,
        // whatever it holds.
        if (MountPlace::ofDescriptor(childFd) != m_root) {
            ::close(childFd);
            m_outcome.failures << QStringLiteral("%1: another filesystem is mounted here; it is left alone").arg(path);
            return -1;
        }
        return childFd;
    }

    bool removeDirectory(int parentFd, const std::string& name, const QString& path, int depth, Rules rules) {
        const int childFd = openChild(parentFd, name, path, depth);
        if (childFd < 0 || !emptyDirectory(childFd, path, depth + 1, rules))
            return false;
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
            fail(path, errno);
            return false;
        }
        ++m_outcome.removedCount;
        return true;
    }

    // A process's capture folder: this process's own, or one whose process
    // has ended (nobody holds its lock), is emptied as any folder but by
    // whose it is, not by age; one a running process holds (another copy of
    // the application) is that process's, and is left as it is.
    bool takeCaptureFolder(int parentFd, const std::string& name, const QString& path, int depth) {
        const int childFd = openChild(parentFd, name, path, depth);
        if (childFd < 0)
            return false;
        struct stat status {};
        const bool own = ::fstat(childFd, &status) == 0 && CaptureFolder::isOwn(status.st_dev, status.st_ino);
        if (!own && !CaptureFolder::lockIfLeft(childFd)) {
            ::close(childFd);
            m_outcome.kept << path;
            return false;
        }
        // The lock stays held until the folder is gone.
        const int held = ::fcntl(childFd, F_DUPFD_CLOEXEC, 0);
        // The movies its kept frames name, still where they were made.
        for (const QString& movie : CaptureRecovery::moviesOfKeptFrames(path))
            keepFile(movie);
        bool gone = emptyDirectory(childFd, path, depth + 1, Rules{false, !own, own});
        if (gone && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
            fail(path, errno);
            gone = false;
        }
        if (gone)
            ++m_outcome.removedCount;
        if (held >= 0)
            ::close(held);
        return gone;
    }

    void keepFile(const QString& path) {
        if (const auto file = TemporaryDirectoryCleaner::regularFileAt(path))
            m_inUse.insert(*file);
    }

    QSet<TemporaryDirectoryCleaner::FileIdentity> m_inUse;
    const struct timespec m_recentSince;
    const std::optional<MountPlace> m_root;
    TemporaryDirectoryCleaner::Outcome& m_outcome;
};

}  // namespace

TemporaryDirectoryCleaner::Outcome TemporaryDirectoryCleaner::empty(const QString& directory,
                                                                  const QSet<FileIdentity>& inUse, int recentMs) {
    Outcome outcome;
    if (directory.isEmpty() || QDir::cleanPath(directory) == QStringLiteral("/")) {
        outcome.failures << QStringLiteral("no temporary directory to empty");
        return outcome;
    }
    const QByteArray path = QFile::encodeName(directory);
    if (::mkdir(path.constData(), 0700) == 0)
        return outcome;
    const int directoryFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd < 0) {
        outcome.failures << QStringLiteral("%1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno)));
        return outcome;
    }
    struct timespec recentSince = {};
    ::clock_gettime(CLOCK_REALTIME, &recentSince);
    if (recentMs <= 0) {
        recentSince = {std::numeric_limits<time_t>::max(), 0};  // nothing counts as recent
    } else {
        const long long since = recentSince.tv_sec * 1000000000LL + recentSince.tv_nsec - recentMs * 1000000LL;
        recentSince.tv_sec = static_cast<time_t>(since / 1000000000LL);
        recentSince.tv_nsec = static_cast<long>(since % 1000000000LL);
    }
    const std::optional<MountPlace> root = MountPlace::ofDescriptor(directoryFd);
    if (!root) {
        outcome.failures << QStringLiteral("%1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(directoryFd);
        return outcome;
    }
    // The movies kept frames name, still where they were made, are saved
    // from there at the next start: kept as files a job holds.
    QSet<FileIdentity> kept = inUse;
    for (const QString& movie : CaptureRecovery::moviesOfKeptFrames(directory)) {
        if (const auto file = regularFileAt(movie))
            kept.insert(*file);
    }
    Walk(kept, recentSince, root, outcome).emptyDirectory(directoryFd, directory, 0, Rules{});
    return outcome;
}

std::optional<TemporaryDirectoryCleaner::FileIdentity> TemporaryDirectoryCleaner::regularFileAt(const QString& path) {
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

TemporaryDirectoryCleaner::Outcome TemporaryDirectoryCleaner::empty(const QString& directory, int recentMs) {
    return empty(directory, filesOpenInThisProcess(), recentMs);
}

QSet<TemporaryDirectoryCleaner::FileIdentity> TemporaryDirectoryCleaner::filesOpenInThisProcess() {
    QSet<FileIdentity> files;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat status;
        // stat() through the descriptor's entry reaches the open file itself.
        if (::stat(QFile::encodeName(descriptors.filePath(name)).constData(), &status) == 0 && S_ISREG(status.st_mode))
            files.insert({status.st_dev, status.st_ino});
    }
    return files;
}

}  // namespace lumo
