/*
 * Finds a named resource folder and resolves the files inside it to paths or URLs. A bundle can
 * only be obtained through the lookup, because the constructor is private, so each one had its
 * Info.json when it was found. Files are checked again on every request.
 */
#include "controls/ResourceBundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtGlobal>

namespace lumo {

ResourceBundle::ResourceBundle(QString name, QString path) : m_name(std::move(name)), m_path(std::move(path)) {}

QStringList ResourceBundle::defaultCandidateFolders() {
    QStringList folders{QStringLiteral(":")};
    // The executable's folder is known only once the application object exists; before that, only
    // compiled-in bundles can be found.
    if (QCoreApplication::instance()) {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        folders << executableFolder + QStringLiteral("/../share/lumo-stereo-shooter") << executableFolder;
    }
    return folders;
}

std::optional<ResourceBundle> ResourceBundle::locate(const QString& name, const QStringList& candidateFolders) {
    for (const QString& folder : candidateFolders) {
        // An empty folder would turn into "/<name>.bundle" at the root of the file system.
        if (folder.isEmpty())
            continue;
        const QString bundlePath = folder + QLatin1Char('/') + name + QStringLiteral(".bundle");
        if (QFileInfo(bundlePath + QStringLiteral("/Info.json")).isFile())
            return ResourceBundle(name, bundlePath);
    }
    return std::nullopt;
}

ResourceBundle ResourceBundle::require(const QString& name) {
    std::optional<ResourceBundle> bundle = locate(name, defaultCandidateFolders());
    // qFatal does not return, so the dereference below always has a value.
    if (!bundle)
        qFatal("unable to find bundle named %s", qPrintable(name));
    return *bundle;
}

std::optional<QString> ResourceBundle::pathForResource(const QString& resource, const QString& extension) const {
    if (resource.isEmpty())
        return std::nullopt;
    QString path = m_path + QLatin1Char('/') + resource;
    if (!extension.isEmpty())
        path += QLatin1Char('.') + extension;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<QUrl> ResourceBundle::urlForResource(const QString& resource, const QString& extension) const {
    const std::optional<QString> path = pathForResource(resource, extension);
    if (!path)
        return std::nullopt;
    // Compiled-in paths start with a colon: ":/A.bundle/x.pdf" becomes "qrc:/A.bundle/x.pdf".
    if (path->startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + *path);
    return QUrl::fromLocalFile(*path);
}

}  // namespace lumo
