#include "files/StandardPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

QString makeTemporaryPath() {
    const QString shared = firstLocation(QStandardPaths::TempLocation);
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
    const QString fallback = firstLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp");
    QDir().mkpath(fallback);
    return fallback;
}

}  // namespace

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
    static const QString path = makeTemporaryPath();
    return path;
}

const QString& cookiesPath() {
    static const QString path = QStringLiteral("%1/%2").arg(libraryPath(), QStringLiteral("Cookies"));
    return path;
}

}  // namespace lumo
