#include "shell/TemporaryDirectoryCleaner.h"
#include "media/MountPlace.h"

#include "library/CaptureRecovery.h"
#include "recording/RecordingSpool.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

class Walk {
public:
    Walk(const QSet<TemporaryDirectoryCleaner::FileIdentity>& inUse, struct timespec recentSince,
         std::optional<MountPlace> root, TemporaryDirectoryCleaner::Outcome& outcome)
        : m_inUse(inUse), m_recentSince(recentSince), m_root(root), m_outcome(outcome) {}

    // Empties the open directory `directoryFd` (closed here). True when
    // nothing is left in it.
    bool emptyDirectory(int directoryFd, const QString& path, int depth) {
        std::vector<std::string> names;
        if (DIR* listing = ::fdopendir(::dup(directoryFd))) {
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
                if (!removeDirectory(directoryFd, name, childPath, depth))
                    everythingGone = false;
                continue;
            }
            // A recording's kept frames wait for their movie to be made at
            // the next start; an empty spool holds none (it was cut before
            // the spool wrote its first bytes) and goes.
            if (S_ISREG(status.st_mode) &&
                (m_inUse.contains({status.st_dev, status.st_ino}) || isRecent(status) ||
                 (status.st_size > 0 && childPath.endsWith(QLatin1String(RecordingSpool::kSuffix))))) {
                m_outcome.kept << childPath;
                everythingGone = false;
                continue;
            }
            // A capture is never deleted: one the recovery at the start did
            // not take (still recent then, or refused everywhere) waits in
            // the pending folder for the next start, or stays here.
            if (S_ISREG(status.st_mode) && status.st_size > 0) {
                if (const QString capture = CaptureRecovery::captureName(QFile::decodeName(name.c_str()));
                    !capture.isEmpty()) {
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

    bool removeDirectory(int parentFd, const std::string& name, const QString& path, int depth) {
        if (depth >= kMaximumDepth) {
            m_outcome.failures << QStringLiteral("%1: nested too deeply").arg(path);
            return false;
        }
        // O_NOFOLLOW: a directory swapped for a link meanwhile is not entered.
        const int childFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            fail(path, errno);
            return false;
        }
        // A filesystem mounted inside is someone else's: it is not entered,
        // whatever it holds.
        if (MountPlace::ofDescriptor(childFd) != m_root) {
            ::close(childFd);
            m_outcome.failures << QStringLiteral("%1: another filesystem is mounted here; it is left alone").arg(path);
            return false;
        }
        if (!emptyDirectory(childFd, path, depth + 1))
            return false;
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
            fail(path, errno);
            return false;
        }
        ++m_outcome.removedCount;
        return true;
    }

    const QSet<TemporaryDirectoryCleaner::FileIdentity>& m_inUse;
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
        struct stat status;
        if (::lstat(QFile::encodeName(movie).constData(), &status) == 0 && S_ISREG(status.st_mode))
            kept.insert({status.st_dev, status.st_ino});
    }
    Walk(kept, recentSince, root, outcome).emptyDirectory(directoryFd, directory, 0);
    return outcome;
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
