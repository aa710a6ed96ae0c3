#include "files/StandardPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumo {
namespace {

QString firstLocation(QStandardPaths::StandardLocation location) {
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

QString applicationFolderName() {
    QString name = QCoreApplication::applicationName();
    name.replace(u'/', u'_');
    if (name.isEmpty() || name == u"." || name == u"..") {
        name = QStringLiteral("LumoStereoShooter");
    }
    return name;
}

// Whether path is a real directory (not a link) owned by this user and closed to others.
bool isPrivateDirectory(const QByteArray& path) {
    struct stat status;
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        return false;
    }
    return true;
}

// A private folder of the user's own, under the cache directory; empty when
// none can be made.
QString ownTemporaryPath() {
    const QString cache = firstLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return {};
    const QString own = cache + QStringLiteral("/tmp");
    QDir().mkpath(cache);
    const QByteArray ownBytes = QFile::encodeName(own);
    if (::mkdir(ownBytes.constData(), 0700) == 0 || isPrivateDirectory(ownBytes)) {
        return own;
    }
    return {};
}

}  // namespace

QString findTemporaryPath() {
    // Qt names no temporary location when TMPDIR names no folder: the
    // folder would then be made at the root, shared by every home with such
    // a TMPDIR. The user's own takes its place.
    QString shared = firstLocation(QStandardPaths::TempLocation);
    if (shared.isEmpty() || !QDir::isAbsolutePath(shared) || !QFileInfo(shared).isDir()) {
        if (QString own = ownTemporaryPath(); !own.isEmpty())
            return own;
        shared = QStringLiteral("/tmp");  // as without TMPDIR
    }
    const QString stable = shared + u'/' + applicationFolderName() + u'-' + QString::number(::getuid());
    const QByteArray stableBytes = QFile::encodeName(stable);
    if (::mkdir(stableBytes.constData(), 0700) == 0 || isPrivateDirectory(stableBytes)) {
        return stable;
    }
    // Someone else holds the usual name (or a link stands there): take a fresh
    // unique folder instead of using theirs.
    QByteArray pattern = stableBytes + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        return QFile::decodeName(pattern);
    }
    // Nowhere to create one: a private folder under the cache directory.
    const QString own = ownTemporaryPath();
    return own.isEmpty() ? stable : own;
}

QString picturesPath() { return firstLocation(QStandardPaths::PicturesLocation); }

const QString& documentsPath() {
    static const QString path = firstLocation(QStandardPaths::DocumentsLocation);
    return path;
}

const QString& cachesPath() {
    static const QString path = firstLocation(QStandardPaths::CacheLocation);
    return path;
}

const QString& libraryPath() {
    static const QString path = firstLocation(QStandardPaths::AppDataLocation);
    return path;
}

const QString& temporaryPath() {
    static const QString path = findTemporaryPath();
    return path;
}

const QString& cookiesPath() {
    static const QString path = QStringLiteral("%1/%2").arg(libraryPath(), QStringLiteral("Cookies"));
    return path;
}

}  // namespace lumo
