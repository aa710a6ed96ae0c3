/*
 * Finds the resource bundle folder on disk and resolves resources inside it. candidateFolders
 * lists where to look, locate picks the first folder that holds the bundle, path keeps that
 * answer, and pathForResource builds on it.
 */
#include "resources/LumoAIStereoPairBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumo {

namespace {

// Without an application object the folder comes from the process's own executable link, less its
// last part: "/opt/bin/tool" gives "/opt/bin". An unresolved link gives an empty string, which
// candidateFolders leaves out.
QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

Error bundleError(const std::string& description) {
    return Error{ErrorKind::Io, LumoAIStereoPairBundle::kErrorDomain, -5, description};
}

}  // namespace

QStringList LumoAIStereoPairBundle::candidateFolders() {
    QStringList folders;
    const QString searchPath = qEnvironmentVariable(kSearchPathVariable);
    // Empty parts are skipped, so "a::b" gives two folders and a stray colon doesn't add the
    // working directory.
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << folder;
    const QString executable = executableFolder();
    if (!executable.isEmpty())
        folders << executable + QStringLiteral("/../share/lumo-stereo-shooter") << executable;
    return folders;
}

Result<QString> LumoAIStereoPairBundle::locate(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(QString::fromLatin1(kBundleName));
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return bundleError("unable to find bundle named LumoAIStereoPair_LumoAIStereoPair");
}

// A failure is kept as well, so a bundle added or a search path changed after the first call has
// no effect in this process.
const Result<QString>& LumoAIStereoPairBundle::path() {
    static const Result<QString> located = locate(candidateFolders());
    return located;
}

Result<QString> LumoAIStereoPairBundle::pathForResource(const QString& name, const QString& extension) {
    const Result<QString>& bundle = path();
    if (!bundle.ok())
        return bundle.error();
    QString file = QDir(bundle.value()).filePath(name);
    // An empty extension adds no dot, so a name can be given whole.
    if (!extension.isEmpty())
        file += QLatin1Char('.') + extension;
    if (!QFileInfo::exists(file))
        return bundleError("No resource \"" + QFileInfo(file).fileName().toStdString() + "\" in " + kBundleName);
    return file;
}

}  // namespace lumo
